/*
 * Works out the allocator settings for the page process, puts them in this process's environment
 * and can undo them for other child programs. set_web_process_environment() records each
 * variable's earlier value in one shared list, and user_environment() reads that list to rebuild
 * the user's view. Until the list is filled, environments pass through unchanged.
 */
#include "platform/linux/web_process_environment.hpp"

#include <cstdlib>

#include "platform/environment.hpp"

namespace vantora {
namespace {

// WebKit's switch to the system allocator.
constexpr std::string_view kMallocSwitch = "Malloc";
constexpr std::string_view kTunables = "GLIBC_TUNABLES";
// Freed memory stays with the process up to 512 MiB, and blocks up to 32 MiB (the most glibc allows)
// come from its heap rather than from a mapping of their own that is unmapped again when freed.
constexpr std::string_view kKeepFreedMemory[] = {"glibc.malloc.trim_threshold=536870912",
                                                 "glibc.malloc.mmap_threshold=33554432"};

bool names_tunable(std::string_view tunables, std::string_view setting) {
  // The name keeps its '=', so a longer tunable name with the same beginning does not match. In
  // "a=1:b=2" the entries tested are "a=1" and "b=2".
  const std::string_view name = setting.substr(0, setting.find('=') + 1);
  std::size_t start = 0;
  while (start <= tunables.size()) {
    std::size_t end = tunables.find(':', start);
    if (end == std::string_view::npos) end = tunables.size();
    if (tunables.substr(start, end - start).starts_with(name)) return true;
    start = end + 1;
  }
  return false;
}

std::vector<WebProcessVariable>& set_variables() {
  static std::vector<WebProcessVariable> variables;
  return variables;
}

}  // namespace

std::vector<WebProcessVariable> web_process_variables(const std::optional<std::string>& user_malloc,
                                                      const std::optional<std::string>& user_tunables) {
  std::vector<WebProcessVariable> variables;
  variables.push_back({std::string(kMallocSwitch), user_malloc, user_malloc.value_or("1")});
  std::string tunables = user_tunables.value_or("");
  for (std::string_view setting : kKeepFreedMemory) {
    // Each setting is judged alone: a user who set only trim_threshold keeps that value and gains
    // mmap_threshold after a colon.
    if (names_tunable(tunables, setting)) continue;
    if (!tunables.empty()) tunables += ':';
    tunables += setting;
  }
  variables.push_back({std::string(kTunables), user_tunables, tunables});
  return variables;
}

void set_web_process_environment() {
  auto& variables = set_variables();
  // A second call would take the values set by the first for the user's own, so it does nothing.
  if (!variables.empty()) return;
  variables = web_process_variables(environment_variable(kMallocSwitch), environment_variable(kTunables));
  for (const auto& variable : variables) ::setenv(variable.name.c_str(), variable.value.c_str(), 1);
}

const std::vector<WebProcessVariable>& web_process_environment_changes() { return set_variables(); }

std::vector<std::string> user_environment(char** environment) {
  const auto& variables = set_variables();
  std::vector<std::string> entries;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const WebProcessVariable* changed = nullptr;
    for (const auto& variable : variables) {
      // The '=' check keeps "MallocX=1" from being taken for "Malloc"; the size check keeps the
      // index in range.
      if (text.size() > variable.name.size() && text.starts_with(variable.name) && text[variable.name.size()] == '=') {
        changed = &variable;
      }
    }
    if (changed == nullptr) {
      entries.emplace_back(text);
    } else if (changed->user_value) {
      // A variable the user never set has no user value and is left out of the result.
      entries.push_back(changed->name + "=" + *changed->user_value);
    }
  }
  return entries;
}

// The pointers borrow the strings' buffers, so `entries` must outlive them and stay unchanged
// while they are in use.
std::vector<char*> environment_pointers(std::vector<std::string>& entries) {
  std::vector<char*> pointers;
  pointers.reserve(entries.size() + 1);
  for (std::string& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace vantora
