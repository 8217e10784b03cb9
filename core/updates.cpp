/*
 * Runs one check at a time: it marks the shared status as checking, lists upgrades through WinGet,
 * shows a toast for the new ones, then stores and emits the outcome. The `checking` flag, not a
 * held lock, keeps a second check out, so the status stays readable while WinGet runs. Settings,
 * notified keys and status each have their own mutex, and these three are taken one after another,
 * never nested. A failed listing reaches both the caller and the status, a failed toast or save
 * only the status.
 */
#include "core/updates.hpp"

#include <mutex>
#include <optional>

#include "core/catalog.hpp"
#include "core/preferences.hpp"
#include "core/text.hpp"
#include "core/winget.hpp"
#include "core/winget_output.hpp"

namespace vantora {
namespace {

constexpr std::size_t toast_lines = 3;

// The WinGet part of a check, under the WinGet lock.
Result<std::vector<UpdateRecord>> list_upgrades(AppState& state, const ChildRunner& run) {
  // Held until the function returns, so the run cannot overlap other work done under this lock.
  std::lock_guard winget(state.winget_lock);
  ChildCommand command = winget_command();
  command.args = winget_upgrade_list_args();
  Result<CapturedRun> listed = run(command);
  if (!listed) return Error{"Güncellemeler denetlenemedi: " + listed.error()};

  std::vector<UpdateRecord> updates;
  // Nothing installed from the source: nothing to upgrade, not a broken WinGet.
  if (listed->exit_code != winget_no_package_found) {
    if (listed->exit_code != 0) {
      return Error{"Güncellemeler denetlenemedi. WinGet kaynağını ve bağlantını kontrol et."};
    }
    std::string text = decode_utf8_lossy(listed->out);
    Result<std::vector<Tool>> tools = load_catalog();
    if (!tools) return Error{tools.error()};
    updates = parse_upgrade_table(*tools, text);
  }
  return updates;
}

// Announces the updates not announced before; the outcome is the text of a failed toast or save.
std::optional<std::string> announce(AppHandle& app, const std::vector<UpdateRecord>& updates) {
  AppState& state = app.state();
  BackgroundState& background = *state.background_state;
  bool notifications = false;
  {
    std::lock_guard lock(background.settings_mutex);
    // Copied out so that the settings mutex is free again before the toast is shown.
    notifications = background.settings.notifications;
  }
  std::vector<UpdateRecord> fresh;
  {
    std::lock_guard lock(background.notified_mutex);
    fresh = new_update_filter(updates, background.notified);
  }
  // With notifications off, the new keys are not saved here, so these updates can still be
  // announced by a later check.
  if (!notifications || fresh.empty()) return std::nullopt;

  Result<std::vector<Tool>> tools = load_catalog();
  // A catalog that fails to load costs only the display names; the toast then shows tool ids.
  UpdateToast toast = build_update_toast(fresh, tools ? *tools : std::vector<Tool>{});
  if (Status shown = app.show_toast(toast.title, toast.body); !shown) return shown.error();

  // Reached only after the toast was shown, so a failed toast leaves its updates to be announced
  // again. The set in memory is replaced after the save succeeds, which keeps it from running
  // ahead of the stored one.
  std::lock_guard lock(background.notified_mutex);
  std::set<std::string> extended = background.notified;
  for (const UpdateRecord& record : fresh) extended.insert(update_key(record));
  if (Status saved = save_notified_keys(state.db_path, extended); !saved) return saved.error();
  background.notified = std::move(extended);
  return std::nullopt;
}

}  // namespace

void emit_updates_changed(AppHandle& app, const UpdateStatus& status) {
  Result<std::string> payload = serialize_update_status(status);
  if (payload) app.emit(updates_changed_event, std::move(*payload));
}

UpdateToast build_update_toast(const std::vector<UpdateRecord>& fresh, const std::vector<Tool>& tools) {
  UpdateToast toast;
  toast.title = "Vantora · " + std::to_string(fresh.size()) + " araç için yeni sürüm var";
  // Five updates give a title that counts 5 and a body that names the first three.
  for (std::size_t i = 0; i < fresh.size() && i < toast_lines; ++i) {
    const Tool* tool = find_tool(tools, fresh[i].toolId);
    if (i > 0) toast.body += ", ";
    toast.body += (tool ? tool->name : fresh[i].toolId) + " → " + fresh[i].availableVersion;
  }
  toast.body += ". Güncellemeleri incelemek için tıkla.";
  return toast;
}

Result<std::vector<UpdateRecord>> check_for_updates(AppHandle& app) {
  return check_for_updates(app, [](const ChildCommand& command) { return run_captured(command); });
}

Result<std::vector<UpdateRecord>> check_for_updates(AppHandle& app, const ChildRunner& run) {
  AppState& state = app.state();
  BackgroundState& background = *state.background_state;
  {
    std::lock_guard lock(background.update_status_mutex);
    UpdateStatus& status = background.update_status;
    // A caller that arrives during a check gets the list of the last successful one, which is
    // empty before the first.
    if (status.checking) return status.updates;
    status.checking = true;
    status.error.reset();
    emit_updates_changed(app, status);
  }

  Result<std::vector<UpdateRecord>> updates = list_upgrades(state, run);
  std::optional<std::string> notification_error;
  if (updates) notification_error = announce(app, *updates);

  std::lock_guard lock(background.update_status_mutex);
  UpdateStatus& status = background.update_status;
  status.checking = false;
  status.notificationError = notification_error;
  // On failure the earlier list and its `checkedAt` stay, and only the error is new.
  if (updates) {
    status.updates = *updates;
    status.checkedAt = now_millis();
    status.error.reset();
  } else {
    status.error = updates.error();
  }
  emit_updates_changed(app, status);
  return updates;
}

}  // namespace vantora
