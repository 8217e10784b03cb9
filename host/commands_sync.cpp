// The nine commands answered on the event-loop thread. Each holds a lock only for a copy or a flag change
// (and, for the two flag commands, the save that every change of the queue gets under the queue lock).
#include <mutex>
#include <utility>

#include "core/app_state.hpp"
#include "core/queue_saves.hpp"
#include "core/preferences.hpp"
#include "core/records.hpp"
#include "host/commands_args.hpp"
#include "host/dispatcher.hpp"

namespace vantora {

namespace {

void respond_settings(CommandReply& channel, const Result<Settings>& settings) {
  if (settings.ok()) {
    channel.reply_ok(serialize_settings(settings.value()));
  } else {
    channel.reply_error(settings.error());
  }
}

}  // namespace

Result<Settings> read_set_background_settings_args(const json_read::Node& args) {
  return CommandArgs("set_background_settings", args).required<Settings>("settings", read_settings);
}

// `get_snapshot` takes one optional argument, `since`: the revision of the queue the page already holds.
//  - left out or null: the whole `Snapshot` as always, {"jobs":[...],"active":b,"cancelRequested":b};
//  - a revision of the current line: `null` when nothing changed since it, otherwise
//    {"revision":"<line>-<n>","reset":false,"jobs":[...],"active":b,"cancelRequested":b} where `jobs` holds
//    only the jobs changed or added since it, in queue order (a job with a known id replaces the page's
//    copy of it, the others are appended);
//  - any other text (the empty text when the page holds nothing yet, a revision from before the history
//    was cleared or the program restarted): the same form with "reset":true and every job, which
//    replaces the page's copy.
// A revision is opaque to the page: it sends back the last one it applied.
Result<std::optional<std::string>> read_get_snapshot_args(const json_read::Node& args) {
  return CommandArgs("get_snapshot", args).optional<std::string>("since", json_read::read_string);
}

Result<std::optional<std::string>> read_open_catalog_link_args(const json_read::Node& args) {
  return CommandArgs("open_catalog_link", args).optional<std::string>("toolId", json_read::read_string);
}

void Dispatcher::run_sync(const CommandRequest& request) {
  CommandReply& channel = *request.reply;
  const std::string& name = request.name;

  // Arguments first, as the shell reads them before the body runs.
  std::optional<Settings> new_settings;
  std::optional<std::string> link_tool;
  std::optional<std::string> since;
  if (name == "get_snapshot") {
    auto revision = read_get_snapshot_args(request.args);
    if (!revision.ok()) return channel.reply_error(revision.error());
    since = revision.value();
  } else if (name == "set_background_settings") {
    Result<Settings> settings = read_set_background_settings_args(request.args);
    if (!settings.ok()) return channel.reply_error(settings.error());
    new_settings = settings.value();
  } else if (name == "open_catalog_link") {
    auto tool = read_open_catalog_link_args(request.args);
    if (!tool.ok()) return channel.reply_error(tool.error());
    link_tool = tool.value();
  }

  AppState* state = app_.try_state();
  if (state == nullptr) return channel.reply_error(state_not_ready_error(name));

  if (name == "get_snapshot") {
    // Answered at once, or by the thread whose status change is being stored when the poll came.
    std::shared_ptr<CommandReply> reply = request.reply;
    return request_snapshot(*state, since, [reply](Result<std::string> text) {
      if (!text.ok()) return reply->reply_error(text.error());
      reply->reply_own_json(std::move(text).value());
    });
  }

  if (name == "get_update_status") {
    UpdateStatus copy;
    {
      std::lock_guard lock(state->background_state->update_status_mutex);
      copy = state->background_state->update_status;
    }
    return reply_with(channel, serialize_update_status(copy));
  }

  if (name == "get_background_settings") {
    Settings copy;
    {
      std::lock_guard lock(state->background_state->settings_mutex);
      copy = state->background_state->settings;
    }
    return respond_settings(channel, copy);
  }

  if (name == "cancel_remaining") {
    const Status saved = change_and_store(*state, [&]() -> Status {
      // Also clears a flag a finished run left behind.
      state->queue.cancelRequested = state->queue.active;
      return {};
    });
    return reply_with(channel, saved);
  }

  if (name == "exit_after_current") {
    bool exiting = false;
    const Status saved = change_and_store(*state, [&]() -> Status {
      if (!state->queue.active) {
        // Asked while the queue lock is held, so no plan can be admitted between the check and the request.
        // The queue is stored once more on the way out.
        app_.exit_app(0);
        exiting = true;
        return {};
      }
      state->queue.cancelRequested = true;
      // The only place these two locks nest, always in this order.
      std::lock_guard exit_lock(state->exit_after_current_mutex);
      state->exit_after_current = true;
      return {};
    });
    if (exiting) return channel.reply_ok("null");
    return reply_with(channel, saved);
  }

  if (name == "clear_history") {
    if (!bodies_.clear_history) return channel.reply_error(command_unavailable_error(name));
    return reply_with(channel, bodies_.clear_history(*state));
  }

  if (name == "set_background_settings") {
    if (!bodies_.set_background_settings) return channel.reply_error(command_unavailable_error(name));
    return respond_settings(channel, bodies_.set_background_settings(*state, *new_settings));
  }

  if (name == "request_background_check") {
    if (!bodies_.request_background_check) return channel.reply_error(command_unavailable_error(name));
    bodies_.request_background_check(app_);
    return channel.reply_ok("null");
  }

  if (name == "open_catalog_link") {
    if (!bodies_.open_catalog_link) return channel.reply_error(command_unavailable_error(name));
    return reply_with(channel, bodies_.open_catalog_link(app_, link_tool));
  }
}

}  // namespace vantora
