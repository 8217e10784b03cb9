// The command bodies and blocking steps of the other modules, as the running program uses them.
#include "core/inventory.hpp"
#include "core/preferences.hpp"
#include "core/store.hpp"
#include "core/updates.hpp"
#include "core/winget.hpp"
#include "host/dispatcher.hpp"

namespace vantora {

CommandBodies default_command_bodies() {
  CommandBodies bodies;
  bodies.save_snapshot = [](AppState& state, const Snapshot& snapshot) { return save_snapshot(state, snapshot); };
  bodies.clear_history = [](AppState& state) { return clear_history(state); };
  bodies.set_background_settings = [](AppState& state, const Settings& settings) {
    return set_background_settings(state, settings);
  };
  bodies.scan_tools = [](AppHandle& app) { return scan_tools_blocking(app); };
  bodies.system_info = [] { return system_info_blocking(); };
  bodies.check_updates = [](AppHandle& app) { return check_for_updates(app); };
  return bodies;
}

}  // namespace vantora
