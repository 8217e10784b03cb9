/*
 * Gives access to the image bytes linked into the program as views over constant arrays. Nothing
 * is copied, so a view stays valid for the whole run.
 */
#include "host/icons.hpp"

#include <cstddef>

namespace vantora {

extern const unsigned char notification_icon_png_bytes[];
extern const std::size_t notification_icon_png_bytes_size;
extern const unsigned char notification_icon_ico_bytes[];
extern const std::size_t notification_icon_ico_bytes_size;
extern const unsigned char tray_icon_png_bytes[];
extern const std::size_t tray_icon_png_bytes_size;

namespace {
std::string_view view(const unsigned char* bytes, std::size_t size) {
  // The size is passed explicitly because image data can contain zero bytes, which would cut short
  // a view built from the pointer alone.
  return {reinterpret_cast<const char*>(bytes), size};
}
}  // namespace

std::string_view notification_icon_png() { return view(notification_icon_png_bytes, notification_icon_png_bytes_size); }
std::string_view notification_icon_ico() { return view(notification_icon_ico_bytes, notification_icon_ico_bytes_size); }
std::string_view tray_icon_png() { return view(tray_icon_png_bytes, tray_icon_png_bytes_size); }

}  // namespace vantora
