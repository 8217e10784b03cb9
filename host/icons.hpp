#pragma once
// The pictures the program carries: the notification icon as PNG (128 px) and ICO (16 to 256 px), and the
// tray icon (32 px PNG). Rendered by host/generate_icons.py.
#include <string_view>

namespace vantora {

std::string_view notification_icon_png();
std::string_view notification_icon_ico();
std::string_view tray_icon_png();

}  // namespace vantora
