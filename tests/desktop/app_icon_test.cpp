// The window shows the page's SVG icon (loaded by gdk-pixbuf, as the shell does); the tray, the toasts and
// the shortcut use the PNG and ICO pictures the program carries. All of them must be the same picture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/icons.hpp"

namespace vantora {
namespace {

constexpr int kSide = 32;

// A picture decoded and scaled to kSide × kSide RGBA; empty when it cannot be decoded.
struct Pixels {
  std::string rgba;
};

Pixels decode(std::string_view bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, kSide, kSide);
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                          nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  Pixels out;
  GdkPixbuf* decoded = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (decoded != nullptr) {
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(rgba, kSide, kSide, GDK_INTERP_BILINEAR);
    const int stride = gdk_pixbuf_get_rowstride(scaled);
    const guchar* data = gdk_pixbuf_read_pixels(scaled);
    for (int y = 0; y < kSide; ++y) out.rgba.append(reinterpret_cast<const char*>(data + y * stride), kSide * 4);
    g_object_unref(scaled);
    g_object_unref(rgba);
  } else if (!ok) {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return out;
}

// Mean difference per channel, premultiplied so that hidden colour under transparent pixels does not count.
double difference(const Pixels& a, const Pixels& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    const double alpha_a = static_cast<unsigned char>(a.rgba[i + 3]) / 255.0;
    const double alpha_b = static_cast<unsigned char>(b.rgba[i + 3]) / 255.0;
    for (std::size_t c = 0; c < 3; ++c) {
      total += std::abs(static_cast<unsigned char>(a.rgba[i + c]) * alpha_a -
                        static_cast<unsigned char>(b.rgba[i + c]) * alpha_b);
    }
    total += std::abs(alpha_a - alpha_b) * 255.0;
  }
  return total / static_cast<double>(a.rgba.size());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ICO entry of the given edge (0 = 256), as its embedded PNG.
std::string_view ico_image(std::string_view ico, unsigned edge) {
  auto read = [&](std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(ico[at + i]);
    return value;
  };
  for (std::size_t i = 0; i < read(4, 2); ++i) {
    const std::size_t entry = 6 + 16 * i;
    if (static_cast<unsigned char>(ico[entry]) == edge) return ico.substr(read(entry + 12, 4), read(entry + 8, 4));
  }
  return {};
}

TEST(AppIcon, TrayToastAndShortcutPicturesAreTheWindowsSvg) {
  const std::string svg = read_file(std::string(VANTORA_SOURCE_DIR) + "/ui/public/brand/app-icon.svg");
  ASSERT_FALSE(svg.empty());
  const Pixels window = decode(svg);
  ASSERT_EQ(window.rgba.size(), static_cast<std::size_t>(kSide * kSide * 4));

  const struct {
    const char* name;
    std::string_view bytes;
  } pictures[] = {
      {"tray icon", tray_icon_png()},
      {"toast icon", notification_icon_png()},
      {"shortcut icon 32", ico_image(notification_icon_ico(), 32)},
      {"shortcut icon 256", ico_image(notification_icon_ico(), 0)},
  };
  for (const auto& picture : pictures) {
    const Pixels pixels = decode(picture.bytes);
    ASSERT_EQ(pixels.rgba.size(), window.rgba.size()) << picture.name;
    // Resampling differs a little between sizes; another drawing differs by far more.
    EXPECT_LT(difference(window, pixels), 6.0) << picture.name;
  }
}

}  // namespace
}  // namespace vantora
