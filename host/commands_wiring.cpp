// The command bodies and blocking steps of the other modules, as the running program uses them.
#include "core/admission.hpp"
#include "core/inventory.hpp"
#include "core/preferences.hpp"
#include "core/store.hpp"
#include "core/updates.hpp"
#include "core/versions.hpp"
#include "core/winget.hpp"
#include "host/dispatcher.hpp"

namespace vantora {

// Three of the eleven steps stay empty here: `request_background_check`, `open_catalog_link` and
// `test_notification`. Start-up passes the result to `add_background_command_bodies` before the
// dispatcher takes it; a step that is still empty then answers its command with the unavailable
// error.
CommandBodies default_command_bodies() {
  CommandBodies bodies;
  // None of these lambdas captures anything: each call brings the state or handle it works on, so
  // the set can be built before set-up has created the application state.
  bodies.clear_history = [](AppState& state) { return clear_history(state); };
  bodies.set_background_settings = [](AppState& state, const Settings& settings) {
    return set_background_settings(state, settings);
  };
  bodies.scan_tools = [](AppHandle& app) { return scan_tools_blocking(app); };
  bodies.system_info = [] { return system_info_blocking(); };
  bodies.check_updates = [](AppHandle& app) { return check_for_updates(app); };
  bodies.package_versions = [](AppHandle& app, const std::string& tool_id, const std::string& package_id) {
    return package_versions_blocking(app, tool_id, package_id);
  };
  bodies.start_operation = [](AppHandle& app, const StartOperationRequest& request) {
    return start_operation(app, request);
  };
  bodies.start_version_installation = [](AppHandle& app, const StartVersionRequest& request) {
    return start_version_installation(app, request);
  };
  return bodies;
}

}  // namespace vantora
