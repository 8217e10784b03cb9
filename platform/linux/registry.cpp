/*
 * Keeps string settings in one JSON file whose top-level members are keys, each holding an object
 * of named values. The shared registry from system_registry() stores no path: each call works out
 * the current file and hands the work to a temporary FileRegistry. A read parses the whole file; a
 * write parses it, changes one value and renames a complete new copy over it. Unless the
 * environment variable names a file, use_registry_file_by_default() has to run first, or reads
 * find nothing and writes fail.
 */
#include "platform/registry.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/error_text.hpp"

namespace vantora {
namespace {

using Json = nlohmann::ordered_json;

// Registry key and value names compare without regard to ASCII case, as on Windows.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // 'K' (75) becomes 75 - 65 + 97 = 107, 'k'. Bytes of non-ASCII letters are compared as they
    // are.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Scans in file order because the container's own lookup is case-sensitive; of two names differing
// only in case, the first wins. The pointer leads into `object`, so adding members there can
// invalidate it.
Json* find_member(Json& object, std::string_view name) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (same_name(it.key(), name)) return &it.value();
  }
  return nullptr;
}

std::string registry_error(const std::filesystem::path& file, const std::string& detail) {
  return "Kayıt defteri dosyası okunamadı (" + file.string() + "): " + detail;
}

// The file's content; no value when there is no file.
Result<std::optional<Json>> load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Only a file known to be missing counts as an empty registry. If the existence check itself
    // fails, that is an error, which keeps write_string from starting afresh over existing data.
    if (!std::filesystem::exists(file, ec) && !ec) return std::optional<Json>();
    return Error{registry_error(file, "dosya açılamadı")};
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad input gives a discarded value; an empty file ends up there too.
  Json root = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return Error{registry_error(file, "geçerli JSON değil")};
  if (!root.is_object()) return Error{registry_error(file, "bir JSON nesnesi değil")};
  return std::optional<Json>(std::move(root));
}

// Writers of one process take turns so that two writes never lose each other's values.
std::mutex& write_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::mutex& default_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path& default_file() {
  static std::filesystem::path file;
  return file;
}

class EnvironmentRegistry final : public Registry {
 public:
  Result<std::optional<std::string>> read_string(std::string_view key, std::string_view name) const override {
    auto file = current_file();
    // With no file configured a value is simply absent, whereas a write must report that it was
    // not stored.
    if (file.empty()) return std::optional<std::string>();
    return FileRegistry(file).read_string(key, name);
  }

  Status write_string(std::string_view key, std::string_view name, std::string_view value) override {
    auto file = current_file();
    if (file.empty()) {
      return Error{"Kayıt defteri yazılamadı: " + std::string(registry_env_var) + " ayarlı değil."};
    }
    return FileRegistry(file).write_string(key, name, value);
  }

 private:
  // VANTORA_REGISTRY as it is now, else the program's own file.
  static std::filesystem::path current_file() {
    // A variable set to an empty string counts as unset.
    if (auto named = environment_variable(registry_env_var); named && !named->empty()) return *named;
    std::lock_guard lock(default_file_mutex());
    return default_file();
  }
};

}  // namespace

Registry& system_registry() {
  static EnvironmentRegistry registry;
  return registry;
}

void use_registry_file_by_default(std::filesystem::path file) {
  std::lock_guard lock(default_file_mutex());
  default_file() = std::move(file);
}

// Absent file, key or name gives success without a value; an error means unreadable content or a
// value of another type. With {"App": {"Lang": "tr"}}, reading "app" and "LANG" gives "tr".
Result<std::optional<std::string>> FileRegistry::read_string(std::string_view key, std::string_view name) const {
  auto loaded = load(file_);
  if (!loaded) return Error{loaded.error()};
  if (!loaded->has_value()) return std::optional<std::string>();
  Json& root = **loaded;
  Json* values = find_member(root, key);
  if (values == nullptr || !values->is_object()) return std::optional<std::string>();
  Json* value = find_member(*values, name);
  if (value == nullptr) return std::optional<std::string>();
  if (value->is_string()) return std::optional<std::string>(value->get<std::string>());
  if (value->is_array()) {
    // A multi-string value: its strings one per line.
    std::string joined;
    // ["a", "b"] becomes "a", a newline, then "b". An empty array gives an empty string, not an
    // absent value.
    for (std::size_t i = 0; i < value->size(); ++i) {
      const Json& part = (*value)[i];
      if (!part.is_string()) return Error{"Kayıt defteri değeri metin değil: " + std::string(name)};
      if (i > 0) joined += '\n';
      joined += part.get<std::string>();
    }
    return std::optional<std::string>(std::move(joined));
  }
  return Error{"Kayıt defteri değeri metin değil: " + std::string(name)};
}

Status FileRegistry::write_string(std::string_view key, std::string_view name, std::string_view value) {
  // Held from load to rename, and shared by all FileRegistry objects whatever their file.
  std::lock_guard<std::mutex> lock(write_mutex());
  auto loaded = load(file_);
  // A file that cannot be read is left as it is rather than replaced by a registry of one value.
  if (!loaded) return Error{"Kayıt defteri yazılamadı: " + loaded.error()};
  Json root = loaded->has_value() ? std::move(**loaded) : Json::object();

  Json* values = find_member(root, key);
  if (values == nullptr || !values->is_object()) {
    if (values == nullptr) {
      root[std::string(key)] = Json::object();
      // Looked up after the insertion, since adding a member can move the others in memory.
      values = &root[std::string(key)];
    } else {
      *values = Json::object();
    }
  }
  // An existing name keeps its spelling and place; a new one is appended as the caller spelled it.
  if (Json* existing = find_member(*values, name)) {
    *existing = std::string(value);
  } else {
    (*values)[std::string(name)] = std::string(value);
  }

  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = file_;
  // The process id separates processes and the counter separates calls. Staying in the same folder
  // lets the rename replace the file in one step.
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  // Invalid UTF-8 is written as the replacement character; the default handler would throw.
  std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  {
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) return Error{"Kayıt defteri yazılamadı: " + temporary.string() + " oluşturulamadı."};
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Each call stands before `&& written`, so the file is closed even after a failure. The flush
    // precedes fsync, which sees only what stdio has already passed on.
    written = std::fflush(out) == 0 && written;
    written = ::fsync(::fileno(out)) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!written) {
      std::remove(temporary.c_str());
      return Error{"Kayıt defteri yazılamadı: " + temporary.string() + " yazılamadı."};
    }
  }
  std::error_code ec;
  // Readers take no lock; they open either the old file or the complete new one.
  std::filesystem::rename(temporary, file_, ec);
  if (ec) {
    std::remove(temporary.c_str());
    return Error{"Kayıt defteri yazılamadı: " + system_error_text(ec)};
  }
  return {};
}

}  // namespace vantora
