#pragma once
// The update check: one WinGet upgrade listing, published as the update status (whose list is the known
// updates that upgrades are validated against), and announced with one toast for updates not announced
// before.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/catalog.hpp"
#include "core/inventory.hpp"
#include "core/records.hpp"

namespace vantora {

inline constexpr std::string_view updates_changed_event = "updates-changed";

// Sends "updates-changed" with the status as its payload; a status that cannot be written is not sent.
void emit_updates_changed(AppHandle& app, const UpdateStatus& status);

struct UpdateToast {
  std::string title;
  std::string body;
};
// The toast for newly found updates: the count in the title, the first three by tool name in the body.
UpdateToast build_update_toast(const std::vector<UpdateRecord>& fresh, const std::vector<Tool>& tools);

// Runs a check, or returns the current updates at once when another check is running.
Result<std::vector<UpdateRecord>> check_for_updates(AppHandle& app);
Result<std::vector<UpdateRecord>> check_for_updates(AppHandle& app, const ChildRunner& run);

}  // namespace vantora
