// The desktop shell on GTK 3 + WebKitGTK: one GtkApplication (single instance by its id), one window
// "main" whose web view shows the embedded page from the app's own URI scheme.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_text.hpp"
#include "platform/linux/gtk/updater.hpp"
#include "platform/linux/web_process_environment.hpp"
#include "platform/page_bridge.hpp"
#include "platform/page_protocol.hpp"
#include "platform/shell.hpp"

namespace vantora {
namespace {

// readlink adds no terminator, so the string is built from the returned count. Failure gives an
// empty path, which restart_in_place tests for.
std::string executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The WebKit reply object of one page call, touched on the main thread only.
class WebKitReplySender final : public PageReplySender {
 public:
  // Takes its own references on the reply and the script context, because the reply may be sent
  // long after the message handler has returned. The shell is held by plain reference and must
  // outlive each sender.
  WebKitReplySender(Shell& shell, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~WebKitReplySender() override {
    // The last reference may go on any thread; WebKit objects are released on the main thread.
    auto* reply = reply_;
    // Plain copies of the pointers go into the closure, since this object is gone by the time it
    // runs.
    auto* context = context_;
    shell_.post_to_main([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void send(std::string envelope) override {
    auto* reply = reply_;
    auto* context = context_;
    // The closure owns a second pair of references, so it does not depend on when this sender is
    // destroyed.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    // Handed over with its length: an ASCII text of known length becomes a script string in one copy, where
    // a text to be measured first takes several times as long.
    auto* text = new std::string(std::move(envelope));
    // The heap string becomes the buffer of the GBytes without a copy and is deleted with the last
    // reference to it, which the closure below drops.
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    shell_.post_to_main([reply, context, bytes] {
      JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  Shell& shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The window and its web view; the page bridge (platform/page_bridge.hpp) does everything else between the
// page and the program, with this class's primitives.
class GtkShell final : public Shell, private PageHost {
 public:
  int run(const ShellConfig& config, ShellCallbacks callbacks) override;

  // May be called from any thread, and never runs the function at once, not even on the main
  // thread. Posts made before the drain runs share one GLib source: the first sets
  // drain_scheduled_, the later ones only append. The default priority puts the drain ahead of
  // GTK's redraws.
  void post_to_main(std::function<void()> fn) override {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(fn));
    if (!drain_scheduled_) {
      drain_scheduled_ = true;
      g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::drain_queue, this, nullptr);
    }
  }

  void emit(std::string event, std::string payload_json) override { deliver_page_event(*this, event, payload_json); }

  // Like the other window calls, looks at window_ only when the posted function runs, because the
  // window may be destroyed between the post and that moment. Without a window the call does
  // nothing.
  void show_window() override {
    post_to_main([this] {
      if (window_ != nullptr) gtk_widget_show(GTK_WIDGET(window_));
    });
  }
  void unminimize_window() override {
    post_to_main([this] {
      if (window_ != nullptr) gtk_window_deiconify(window_);
    });
  }
  void focus_window() override {
    post_to_main([this] {
      if (window_ != nullptr) gtk_window_present(window_);
    });
  }
  void hide_window() override {
    post_to_main([this] {
      if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
    });
  }
  // Quitting the application this way does not ask on_window_close_request. The code is stored
  // before the quit, so run finds it when the main loop ends.
  void request_exit(int code) override {
    post_to_main([this, code] {
      exit_code_ = code;
      if (app_ != nullptr) g_application_quit(G_APPLICATION(app_));
    });
  }

 private:
  // PageHost
  void evaluate_script(std::string script) override {
    // No callback is given, so the script's result and any error in it are dropped. The null world
    // name means the script runs in the page's own world, not in the bridge's isolated one.
    post_to_main([this, text = std::move(script)] {
      if (view_ == nullptr) return;
      webkit_web_view_evaluate_javascript(view_, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }
  std::string restart_in_place() override;
  bool handle_update_call(const CommandRequest& request) override {
    return updater_->handle(request.name, request.args, request.reply);
  }

  static gboolean drain_queue(gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // The queue is swapped out and the flag cleared under one lock, and the functions run after it
    // is released. A function that posts again would otherwise deadlock on the mutex; as it is,
    // its post schedules a new drain.
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->queue_mutex_);
      batch.swap(self->queue_);
      self->drain_scheduled_ = false;
    }
    for (auto& fn : batch) fn();
    return G_SOURCE_REMOVE;
  }

  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer data);
  static void on_startup(GApplication*, gpointer) {}
  static void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  // Returning null refuses a second view, which backs up the new-window case in on_decide_policy.
  static GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data);
  static void on_window_destroy(GtkWidget*, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);

  void start_primary();
  void set_window_icon();
  void create_window();
  void fail_start(const std::string& error);

  std::unique_ptr<Updater> updater_;
  std::unique_ptr<PageBridge> bridge_;  // made with each start's fresh key
  // Borrowed from the caller of run, so the configuration must stay alive until run returns.
  const ShellConfig* config_ = nullptr;
  ShellCallbacks callbacks_;
  // Read once at the start of run. Should the file on disk be replaced later, the text of
  // /proc/self/exe would name a deleted file, and a restart by that path would fail.
  std::string executable_;

  GtkApplication* app_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  // Set by the first local command line, so that start_primary runs once.
  bool started_ = false;
  int exit_code_ = 0;
  // Monotonic microseconds; 0 means that no such reload has happened yet.
  gint64 last_page_reload_us_ = 0;  // when a dead web process last made the page load again

  // Guards queue_ and drain_scheduled_ together: a post either finds a drain pending that will
  // take its entry, or schedules one itself.
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
};

// Registers the application first, which settles whether this process is the running instance or a
// second start. A second start only forwards its command line; the first one goes on to the main
// loop, where on_command_line builds the window. The returned value is the process's exit code.
int GtkShell::run(const ShellConfig& config, ShellCallbacks callbacks) {
  // Before GLib starts its threads: the page's process, started later, inherits the variables.
  set_web_process_environment();
  config_ = &config;
  callbacks_ = std::move(callbacks);
  executable_ = executable_path();
  // Made after callbacks_ and executable_ are filled in, as it takes values from both. The
  // callbacks parameter has been moved from by now and must not be read.
  updater_ = std::make_unique<Updater>(
      *this, ShellUpdaterSettings{config.app_version, config.update_endpoint, config.update_pubkey, executable_,
                                  callbacks_.before_install_or_restart});

  // The window's WM_CLASS (name and class) is the application id, as the desktop entry's StartupWMClass.
  g_set_prgname(config.app_id.c_str());
  // With this flag the arguments of each start, including later ones from other processes, arrive
  // at on_command_line in the first instance.
  app_ = gtk_application_new(config.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app_, "command-line", G_CALLBACK(&GtkShell::on_command_line), this);
  g_signal_connect(app_, "startup", G_CALLBACK(&GtkShell::on_startup), this);

  GError* error = nullptr;
  // Registering explicitly, before g_application_run, is what lets the code below ask whether
  // another instance already owns the id.
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "uygulama kaydedilemedi";
    g_clear_error(&error);
    fail_start(text);
    return exit_code_;
  }

  std::vector<char*> argv;
  // The pointers refer to strings owned by config.argv. The closing null is not counted in the
  // argument count passed on below.
  for (const auto& arg : config.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  if (g_application_get_is_remote(G_APPLICATION(app_))) {
    // A second start: hand the command line to the running instance and leave with its answer (0).
    int status = g_application_run(G_APPLICATION(app_), static_cast<int>(config.argv.size()), argv.data());
    g_object_unref(app_);
    app_ = nullptr;
    return status;
  }

  if (!gtk_init_check(nullptr, nullptr)) {
    fail_start("ekran açılamadı (DISPLAY ayarlı mı?)");
    return exit_code_;
  }
  // Set after GTK's own start, which derives a capitalised class from the program name.
  gdk_set_program_class(config.app_id.c_str());

  int status = g_application_run(G_APPLICATION(app_), static_cast<int>(config.argv.size()), argv.data());
  // A code already set by request_exit or a failed setup wins: after request_exit(3) the result
  // stays 3 whatever the loop returned.
  if (status != 0 && exit_code_ == 0) exit_code_ = status;
  // Quitting does not destroy the window by itself, so on_window_destroy may not have run.
  // Clearing the pointers here makes the null checks elsewhere hold after the loop.
  view_ = nullptr;
  window_ = nullptr;
  return exit_code_;
}

// Only records and reports the failure; the caller must still return. Standard error is used when
// no callback is set.
void GtkShell::fail_start(const std::string& error) {
  exit_code_ = 1;
  if (callbacks_.on_start_failure) {
    callbacks_.on_start_failure(error);
  } else {
    std::fprintf(stderr, "%s\n", error.c_str());
  }
}

// Runs in the first instance, both for its own start and for each later one. A later start's
// arguments and working directory go to on_second_instance, and the 0 returned here becomes that
// process's exit status.
int GtkShell::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (g_application_command_line_get_is_remote(command_line) || self->started_) {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    // Copied into strings before the GLib array is freed on the next line.
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (self->callbacks_.on_second_instance) {
      self->callbacks_.on_second_instance(std::move(args), cwd != nullptr ? cwd : "");
    }
    return 0;
  }
  self->started_ = true;
  self->start_primary();
  return 0;
}

// The order matters: the bridge comes first because create_window asks it for its scripts, and
// on_setup finishes before the page is loaded, so the app page cannot call into a half-prepared
// program.
void GtkShell::start_primary() {
  // PageHost is a private base, so the conversion has to happen inside this class; make_unique
  // could not do it from a GtkShell reference.
  PageHost& host = *this;
  bridge_ = std::make_unique<PageBridge>(*config_, callbacks_, host, new_invoke_key());
  create_window();
  if (callbacks_.on_setup) {
    Status setup = callbacks_.on_setup();
    if (!setup) {
      // Never silent: the reason goes to standard error and the program ends.
      std::fprintf(stderr, "%s\n", setup.error().c_str());
      // The code is kept by run, since on_command_line itself still returns 0. Destroying the
      // window directly skips on_delete_event, so the close callback cannot hold the window open.
      exit_code_ = 1;
      if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
      g_application_quit(G_APPLICATION(app_));
      return;
    }
  }
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + config_->window.start_path).c_str());
}

// Builds from the inside out: web context, content manager with its scripts, view, then window.
// Context, scripts and message handler must be in place before start_primary loads the first
// address. Local references are dropped once the owning object has taken its own.
void GtkShell::create_window() {
  const ShellConfig& config = *config_;
  auto web_dir = (config.data_dir / "webkit").string();
  auto cache_dir = (config.cache_dir / "webkit").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", web_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // Keeps WebKit's caches at their smallest; the app's files are answered with no-store anyway.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &GtkShell::on_uri_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure lets the page count as a secure origin, CORS-enabled permits requests made in CORS
  // mode, and local keeps pages of non-local schemes from linking to the app's addresses.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());

  // Permission on the context is one half; the view must also be created as controlled by
  // automation, which the same setting decides below.
  if (config.allow_automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
  }

  // The bridge, which holds the invoke key, and the message handler live in an isolated world that only
  // the top frame's bridge script uses; the page's world gets the key-less shim (platform/page_bridge.hpp).
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string world(kPageBridgeWorld);
  std::string allowed_pages = std::string(kAppOrigin) + "/*";
  // Both scripts are injected only into pages under the app's origin. The array must end with
  // null.
  const gchar* allow_list[] = {allowed_pages.c_str(), nullptr};
  std::string bridge = bridge_->bridge_script();
  WebKitUserScript* script =
      webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  std::string shim = bridge_->shim_script();
  // Without a world name the shim lands in the page's own world. Injection at document start puts
  // it there before the page's scripts run.
  script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  std::string handler(kPageMessageHandler);
  // Naming the world makes the handler visible to the bridge script alone. The detail after "::"
  // in the signal name below must be the same handler name, or no message arrives.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(&GtkShell::on_script_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The variable's presence decides, so an empty value switches the output on too.
  if (g_getenv("VANTORA_CONSOLE_TO_STDOUT") != nullptr) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  // Context, content manager and the automation flag can be set only while the view is
  // constructed, hence the property list instead of later setters.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       config.allow_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkShell::on_create_web_view), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), this);

  GdkRGBA background;
  // Text that GDK cannot parse leaves the view's default background. The same colour is given to
  // the window below, so both match until the page paints.
  if (gdk_rgba_parse(&background, config.window.background_color.c_str())) {
    webkit_web_view_set_background_color(view_, &background);
  }

  GtkWidget* window = gtk_application_window_new(app_);
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, config.window.title.c_str());
  gtk_window_set_default_size(window_, config.window.width, config.window.height);
  GdkGeometry hints{};
  hints.min_width = config.window.min_width;
  hints.min_height = config.window.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (config.window.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string css_text = "window { background-color: " + config.window.background_color + "; }";
  gtk_css_provider_load_from_data(css, css_text.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  set_window_icon();
  // The window now owns the view and destroys it with itself, which is why on_window_destroy
  // clears both pointers.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkShell::on_delete_event), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkShell::on_window_destroy), this);
  gtk_widget_show_all(window);
}

// The icon is optional: a missing path, loader or file, or an image that cannot be decoded, leaves
// the window without one and stops nothing.
void GtkShell::set_window_icon() {
  const std::string& path = config_->window.icon_path;
  if (path.empty() || !config_->load_asset) return;
  auto asset = config_->load_asset(path);
  if (!asset) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Must come before the first write, because the size is applied while the image is decoded.
  gdk_pixbuf_loader_set_size(loader, 256, 256);
  // Closing is part of loading: only then is the image known to be complete. It is skipped when
  // the write fails.
  bool loaded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(asset->bytes.data()),
                                        asset->bytes.size(), nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr);
  // The pixbuf belongs to the loader; the window takes its own reference before the loader is
  // released.
  if (GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(window_, icon);
  } else if (!loaded) {
    // gdk-pixbuf warns about a loader released unclosed, and closing one a second time does
    // nothing.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// Answers each request for the app's scheme from load_asset. An address without an asset path, a
// missing loader and an unknown file all end in the same 404.
void GtkShell::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<ServedAsset> asset;
  if (auto path = asset_path_from_uri(uri != nullptr ? uri : ""); path && self->config_->load_asset) {
    asset = self->config_->load_asset(*path);
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Module scripts load in CORS mode even from their own origin.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  WebKitURISchemeResponse* response = nullptr;
  if (!asset) {
    // Static because the stream reads the array in place, without copying; the size leaves out the
    // terminator.
    static const char kNotFound[] = "Not found";
    GInputStream* stream = g_memory_input_stream_new_from_data(kNotFound, sizeof kNotFound - 1, nullptr);
    response = webkit_uri_scheme_response_new(stream, sizeof kNotFound - 1);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    soup_message_headers_append(headers, "Content-Type", "text/plain");
  } else {
    // The comparison is exact, so load_asset has to report plain "text/html" for a document to get
    // the policy; a type with a charset added would not match.
    if (asset->mime_type == "text/html") {
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  self->config_->content_security_policy.c_str());
    }
    // The file's bytes move to the heap and are wrapped without a copy. The stream keeps them
    // alive until WebKit has read them, after this function has returned.
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* data_bytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data_bytes);
    response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data_bytes)));
    g_bytes_unref(data_bytes);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Turns a script message into a call on the bridge. A value that is not a string is still passed
// on, as no text, so the bridge decides about it. TRUE tells WebKit that the reply is handled
// here, possibly later, through the sender.
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  auto sender = std::make_unique<WebKitReplySender>(*self, reply, jsc_value_get_context(value));
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    gchar* chars = jsc_value_to_string(value);
    text = chars != nullptr ? chars : "";
    g_free(chars);
  }
  // The view's address at this moment, empty when there is none; it goes to the bridge beside the
  // text.
  const gchar* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
  self->bridge_->on_message(text, uri != nullptr ? uri : "", std::move(sender));
  return TRUE;
}

// On success execve does not return and no destructors run, so the caller gets a text only when
// the restart failed. The process id stays the same.
std::string GtkShell::restart_in_place() {
  // exec in place: a new process beside this one would find it on the bus and hand over.
  std::vector<char*> argv;
  for (const auto& arg : config_->argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The new program starts from the user's environment and sets the page's variables again itself.
  std::vector<std::string> environment = user_environment(environ);
  // The pointers refer to the strings in environment, which must stay unchanged until the execve
  // call.
  std::vector<char*> envp = environment_pointers(environment);
  if (!executable_.empty()) ::execve(executable_.c_str(), argv.data(), envp.data());
  return errno_text(errno);
}

// A web process that crashed or ran out of memory leaves the window empty. The core holds all state, so the
// page is loaded again; a page that dies again within a few seconds is left alone rather than reloaded in a loop.
void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "was ended";
  constexpr gint64 kReloadSpacingUs = 10 * G_USEC_PER_SEC;
  const gint64 now = g_get_monotonic_time();
  // Spacing counts from the last reload. A first death at 100 s reloads; a second at 104 s does
  // not, since 4 < 10; at 112 s it would. An ending requested through the API never reloads.
  const bool reload = reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API &&
                      (self->last_page_reload_us_ == 0 || now - self->last_page_reload_us_ >= kReloadSpacingUs);
  std::fprintf(stderr, "vantora: the page's web process %s%s\n", why, reload ? "; loading the page again" : "");
  if (!reload) return;
  self->last_page_reload_us_ = now;
  webkit_web_view_reload(view);
}

// TRUE means the decision was made here, FALSE leaves it to WebKit's default. Navigation goes
// ahead only where PageBridge allows the address, and requests for a new window are refused
// whatever their address.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri == nullptr || !PageBridge::allows_navigation(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Without a callback the window closes. FALSE lets GTK destroy it, which leads to
// on_window_destroy and, as it was the application's only window, ends the main loop.
gboolean GtkShell::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (self->callbacks_.on_window_close_request && !self->callbacks_.on_window_close_request()) {
    return TRUE;  // kept open
  }
  return FALSE;
}

void GtkShell::on_window_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  // Functions still queued by post_to_main test these pointers and skip their work once they are
  // null.
  self->view_ = nullptr;
  self->window_ = nullptr;
}

// Runs when a driver opens a session. It names the application to the driver and connects the
// handler that supplies a view, without which the session would have nothing to drive.
void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_->app_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), self);
}

// WebKit expects a view made as controlled by automation; create_window makes it so under the same
// allow_automation setting that connects this path.
WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // The driver drives the one window the program has; it gets no second one.
  return static_cast<GtkShell*>(data)->view_;
}

}  // namespace

std::unique_ptr<Shell> make_desktop_shell() { return std::make_unique<GtkShell>(); }

}  // namespace vantora
