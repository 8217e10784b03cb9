#pragma once
// The page's self-update calls: check the feed, download with progress, verify the signature, install by
// replacing the program's own file. Network work runs on its own threads; replies and progress go through
// the shell's queue.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/json_read.hpp"
#include "base/result.hpp"
#include "platform/shell.hpp"
#include "platform/update_feed.hpp"

namespace vantora {

struct ShellUpdaterSettings {
  std::string current_version;
  std::string endpoint;
  std::string pubkey;
  std::string executable;  // the file an install replaces
  std::function<Status()> guard;  // may refuse an install; called on any thread
};

class Updater {
 public:
  Updater(Shell& shell, ShellUpdaterSettings settings);

  // Handles "plugin:updater|<check|download|install|download_and_install>"; false for any other name.
  bool handle(const std::string& command, const json_read::Node& args, const std::shared_ptr<CommandReply>& reply);

 private:
  void check(std::shared_ptr<CommandReply> reply);
  void download(std::int64_t rid, std::string channel, bool then_install, std::shared_ptr<CommandReply> reply);
  void install(std::int64_t bytes_rid, std::shared_ptr<CommandReply> reply);

  Shell& shell_;
  ShellUpdaterSettings settings_;
  std::mutex mutex_;
  std::int64_t next_rid_ = 1;
  // The latest offer until it is downloaded, and the verified payload until it is installed.
  std::map<std::int64_t, UpdateManifest> updates_;
  std::map<std::int64_t, std::shared_ptr<const std::string>> verified_bytes_;
};

}  // namespace vantora
