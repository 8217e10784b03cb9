#pragma once
// The notification-area icon with its menu. Created once on the event-loop thread; its handlers run there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantora {

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class TrayButton { none, left, right, middle };
enum class TrayButtonState { up, down };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::click;
  TrayButton button = TrayButton::none;
  TrayButtonState state = TrayButtonState::up;
};

// One menu line; an empty id is a separator.
struct TrayMenuEntry {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string icon_png;  // the icon's PNG bytes
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

class TrayFacility {
 public:
  virtual ~TrayFacility() = default;
  // Builds the menu, decodes the icon and shows the tray icon; it lives until the process ends.
  virtual Status create(const TraySpec& spec) = 0;
};

// The tray of this desktop (an application indicator on Linux, which reports no clicks on the icon
// itself: every click opens the menu).
std::unique_ptr<TrayFacility> make_desktop_tray();

}  // namespace vantora
