/*
 * Answers the page's update commands in three steps linked by numbers: a check stores an offer, a
 * download trades it for a verified payload, and an install trades that for a replaced executable.
 * The two maps holding offers and payloads share one counter and one mutex. Fetching, verifying
 * and writing happen on detached threads that use this object, so it must outlive them. Each
 * handled command gets one reply, from whichever thread finishes or refuses it.
 */
#include "platform/linux/gtk/updater.hpp"

#include <curl/curl.h>

#include <limits>
#include <thread>

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/linux/update_url.hpp"

namespace vantora {
namespace {

using nlohmann::json;

// Bodies are collected in memory, so both limits bound memory use: 1 MiB for the manifest, 1 GiB
// for the program.
constexpr std::size_t kManifestLimit = 1 << 20;
constexpr std::size_t kDownloadLimit = std::size_t(1) << 30;

// State of one request, shared between `http_get` and the curl callback. Callers fill `body` and
// `limit` by position, so these two must stay first.
struct Transfer {
  std::string body;
  std::size_t limit = 0;
  // Tells a stop at the limit from a network failure; curl reports an error for both.
  bool too_large = false;
  std::function<void(std::int64_t content_length)> on_start;
  std::function<void(std::size_t chunk)> on_chunk;
  bool started = false;
  CURL* curl = nullptr;
};

// Called by curl for each piece of the body, on the thread that runs the transfer. Returning
// anything other than `n` makes curl give up.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // The length is read at the first piece because the response headers have arrived by then. It
  // stays -1 when the server sent none.
  if (!transfer->started) {
    transfer->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (transfer->on_start) transfer->on_start(length);
  }
  // Tested before appending, so the body never exceeds the limit; exactly the limit is accepted.
  // With 1,040,000 bytes held under the manifest limit of 1,048,576, a piece of 16,384 would make
  // 1,056,384 and ends the transfer.
  if (transfer->body.size() + n > transfer->limit) {
    transfer->too_large = true;
    return 0;  // aborts the transfer
  }
  transfer->body.append(data, n);
  if (transfer->on_chunk) transfer->on_chunk(n);
  return n;
}

const char* const kNoReleaseKey = "Güncelleme anahtarı ayarlanmamış; güncelleme doğrulanamaz.";

// Blocks until the transfer ends. `transfer` is this call's own copy, and curl keeps a pointer to
// it, so it must not be moved from before the transfer is over.
Result<std::string> http_get(const std::string& url, Transfer transfer) {
  // The transfer uses the very address that passed the check.
  Result<ParsedUpdateUrl> parsed = parse_update_url(url);
  if (!parsed) return Error{parsed.error()};
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return Error{"Güncelleme bağlantısı kurulamadı."};
  transfer.curl = curl;
  // Curl reads this handle during the transfer instead of copying it, so `parsed` has to live
  // until after the cleanup.
  curl_easy_setopt(curl, CURLOPT_CURLU, parsed->get());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Redirects never leave https (the loopback test feed itself may be plain http).
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Without this, the body of a 404 page would come back as if it were the requested file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  // There is no limit on total time, so a slow but moving download may finish; one below 1 byte
  // per second for 60 seconds is dropped.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps curl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Vantora-Updater");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Checked before `code`, which is also an error after a stop at the limit and would give the
  // wrong message.
  if (transfer.too_large) return Error{"Güncelleme dosyası beklenenden büyük."};
  if (code != CURLE_OK) {
    return Error{std::string("Güncelleme sunucusuna ulaşılamadı: ") + (error[0] != '\0' ? error : curl_easy_strerror(code))};
  }
  return std::move(transfer.body);
}

using json_read::Node;

// An empty result means the page asked for no progress events; `download` then sends none.
std::string channel_of(const Node& args) {
  if (const Node* on_event = json_read::find_member(args, "onEvent")) {
    const Node* id = json_read::find_member(*on_event, "__channel");
    if (id != nullptr && id->kind == Node::Kind::string) return id->text;
  }
  return {};
}

// A whole number that no offer or payload can have reads as -1.
std::int64_t rid_of(const Node& args, std::string_view key) {
  const Node* rid = json_read::find_member(args, key);
  if (rid == nullptr) return -1;
  if (rid->kind == Node::Kind::integer) return rid->integer;
  // Larger values would turn negative in the cast.
  if (rid->kind == Node::Kind::unsigned_integer &&
      rid->unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(rid->unsigned_integer);
  }
  return -1;
}

}  // namespace

// Curl's global setup is done here, before any command can start a thread that uses it.
Updater::Updater(Shell& shell, ShellUpdaterSettings settings) : shell_(shell), settings_(std::move(settings)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

// True means the command was taken, not that it succeeded; the reply may arrive before or after
// this returns.
bool Updater::handle(const std::string& command, const Node& args, const std::shared_ptr<CommandReply>& reply) {
  if (command == "plugin:updater|check") {
    check(reply);
  } else if (command == "plugin:updater|download" || command == "plugin:updater|download_and_install") {
    download(rid_of(args, "rid"), channel_of(args), command == "plugin:updater|download_and_install", reply);
  } else if (command == "plugin:updater|install") {
    install(rid_of(args, "bytesRid"), reply);
  } else {
    return false;
  }
  return true;
}

void Updater::check(std::shared_ptr<CommandReply> reply) {
  if (settings_.endpoint.empty()) return reply->reply_error("Güncelleme adresi ayarlanmamış.");
  // Without a key nothing could ever be verified: nothing is offered, so nothing is downloaded.
  if (settings_.pubkey.empty()) return reply->reply_error(kNoReleaseKey);
  std::thread([this, reply] {
    auto body = http_get(settings_.endpoint, Transfer{{}, kManifestLimit});
    if (!body) return reply->reply_error(body.error());
    auto manifest = parse_update_manifest(*body, update_platform_key());
    if (!manifest) return reply->reply_error(manifest.error());
    auto order = compare_versions(manifest->version, settings_.current_version);
    if (!order) return reply->reply_error(order.error());
    if (*order <= 0) return reply->reply_ok("null");  // nothing newer
    json answer = {{"rid", 0}, {"version", manifest->version}, {"currentVersion", settings_.current_version}};
    if (!manifest->pub_date.empty()) answer["date"] = manifest->pub_date;
    if (!manifest->notes.empty()) answer["body"] = manifest->notes;
    {
      // Only the latest offer is kept; the page never holds an older one.
      std::lock_guard lock(mutex_);
      // Numbers are never reused: a first check gives 1, its download 2, the next check 3. A stale
      // number therefore finds nothing.
      answer["rid"] = next_rid_;
      updates_.clear();
      updates_[next_rid_++] = std::move(*manifest);
    }
    // Invalid UTF-8 in the notes is replaced; the default would throw, and an exception leaving
    // this thread ends the process.
    reply->reply_ok(answer.dump(-1, ' ', false, json::error_handler_t::replace));
  }).detach();
}

void Updater::download(std::int64_t rid, std::string channel, bool then_install,
                       std::shared_ptr<CommandReply> reply) {
  UpdateManifest manifest;
  {
    // An offer is downloaded once; a new download needs a new check.
    std::lock_guard lock(mutex_);
    // The offer is taken before the thread starts, so a second request for the same number fails
    // at once. A failed download does not put it back.
    auto it = updates_.find(rid);
    if (it == updates_.end()) return reply->reply_error("Güncelleme bulunamadı; önce yeniden denetle.");
    manifest = std::move(it->second);
    updates_.erase(it);
  }
  std::thread([this, manifest = std::move(manifest), channel = std::move(channel), then_install, reply] {
    // The callbacks capture locals by reference, which holds because `http_get` runs them on this
    // thread before it returns.
    auto send = [&](const char* event, json data) {
      if (channel.empty()) return;
      json message = {{"event", event}};
      if (!data.is_null()) message["data"] = std::move(data);
      shell_.emit(channel, message.dump());
    };
    Transfer transfer{{}, kDownloadLimit};
    transfer.on_start = [&](std::int64_t length) {
      json data = json::object();
      if (length >= 0) data["contentLength"] = length;
      send("Started", std::move(data));
    };
    transfer.on_chunk = [&](std::size_t chunk) { send("Progress", {{"chunkLength", chunk}}); };
    auto bytes = http_get(manifest.url, std::move(transfer));
    if (!bytes) return reply->reply_error(bytes.error());
    // Nothing unverified is ever handed out, let alone installed.
    if (settings_.pubkey.empty()) return reply->reply_error(kNoReleaseKey);
    if (Status verified = verify_minisign(*bytes, manifest.signature, settings_.pubkey); !verified) {
      return reply->reply_error(verified.error());
    }
    // Sent only after the signature matched, so a page that received all the bytes may still get
    // an error instead.
    send("Finished", nullptr);
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    std::int64_t bytes_rid;
    {
      // One verified payload is held at a time, until an install takes it.
      std::lock_guard lock(mutex_);
      bytes_rid = next_rid_++;
      verified_bytes_.clear();
      verified_bytes_[bytes_rid] = shared;
    }
    // The lock must be released by now, since `install` takes the same mutex.
    if (then_install) return install(bytes_rid, reply);
    reply->reply_ok(std::to_string(bytes_rid));
  }).detach();
}

// Reached from `handle` and from the download thread, so the guard runs on either.
void Updater::install(std::int64_t bytes_rid, std::shared_ptr<CommandReply> reply) {
  // Asked first, so a refusal does not depend on what was downloaded, and leaves it in place.
  if (settings_.guard) {
    if (Status allowed = settings_.guard(); !allowed) return reply->reply_error(allowed.error());
  }
  std::shared_ptr<const std::string> bytes;
  {
    // Taken, not copied: installed or failed, the payload is released, and the page checks anew.
    std::lock_guard lock(mutex_);
    auto it = verified_bytes_.find(bytes_rid);
    if (it != verified_bytes_.end()) {
      bytes = std::move(it->second);
      verified_bytes_.erase(it);
    }
  }
  // Covers an unknown number, a payload already taken and one displaced by a newer download.
  if (!bytes) return reply->reply_error("İndirilmiş bir güncelleme yok.");
  if (settings_.executable.empty()) return reply->reply_error("Programın kendi dosyası bulunamadı.");
  std::thread([this, bytes, reply] {
    Status replaced = replace_file_atomically(settings_.executable, *bytes);
    if (!replaced) return reply->reply_error(replaced.error());
    reply->reply_ok("null");
  }).detach();
}

}  // namespace vantora
