// The tray as an application indicator. Indicators take an icon by name from a folder rather than
// pixels, show the title where a tooltip would be, and report no clicks on the icon itself: every click
// opens the menu, so a left click cannot show the window here.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <string>

#include "platform/error_text.hpp"
#include "platform/tray.hpp"

namespace vantora {
namespace {

struct MenuItemTarget {
  const TraySpec* spec;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<MenuItemTarget*>(data);
  if (target->spec->on_menu) target->spec->on_menu(target->id);
}

void free_target(gpointer data, GClosure*) { delete static_cast<MenuItemTarget*>(data); }

std::string take_message(GError* error, const char* fallback) {
  std::string text = error != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

class IndicatorTray final : public TrayFacility {
 public:
  Status create(const TraySpec& spec_in) override {
    // Kept for the life of the process, like the indicator that calls into it.
    auto* spec = new TraySpec(spec_in);

    GtkWidget* menu = gtk_menu_new();
    if (menu == nullptr) return Error{"Tepsi menüsü oluşturulamadı."};
    for (const TrayMenuEntry& entry : spec->menu) {
      GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
      if (!entry.id.empty()) {
        g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), new MenuItemTarget{spec, entry.id},
                              free_target, GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);

    // The icon must decode; the indicator then reads it from a file of its own.
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
    if (loader == nullptr) return Error{take_message(error, "PNG okunamadı")};
    const bool decoded =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(spec->icon_png.data()), spec->icon_png.size(),
                                &error) &&
        gdk_pixbuf_loader_close(loader, &error) && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
    if (!decoded) {
      if (error == nullptr) gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
      return Error{take_message(error, "PNG okunamadı")};
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const std::string folder = std::string(g_get_user_runtime_dir()) + "/" + spec->id;
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      g_object_unref(loader);
      return Error{folder + ": " + errno_text(errno)};
    }
    const std::string file = folder + "/" + spec->id + ".png";
    if (!gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr)) {
      g_object_unref(loader);
      return Error{take_message(error, "Tepsi simgesi yazılamadı")};
    }
    g_object_unref(loader);

    AppIndicator* indicator = app_indicator_new_with_path(spec->id.c_str(), spec->id.c_str(),
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str());
    if (indicator == nullptr) return Error{"Tepsi simgesi oluşturulamadı."};
    app_indicator_set_title(indicator, spec->tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }
};

}  // namespace

std::unique_ptr<TrayFacility> make_desktop_tray() { return std::make_unique<IndicatorTray>(); }

}  // namespace vantora
