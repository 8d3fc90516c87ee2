/*
 * Runs the desktop's top-level windows: each Open record pairs a GTK window with a WebKit view
 * that loads pages from the asset origin and talks to the host over two script-message handlers.
 * Windows owns the records in open_. GTK and WebKit signals carry raw Open pointers, and
 * on_destroy erases the record, so a record lives exactly as long as its widget. Messages on
 * "porterly" go to the host dispatcher, messages on "porterlyEmit" relay an event to another
 * window's page, and emit runs a delivery script in the target view. Appearance combines the
 * preference saved in the data folder with the system theme and is applied again at each page load
 * and on each theme change.
 */
#include "shell/desktop/windows.h"

#include <algorithm>

#include "core/text/json.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/dispatcher.h"
#include "desktop/preferences/preferences_store.h"
#include "shell/desktop/asset_scheme.h"
#include "shell/desktop/menu.h"
#include "shell/desktop/page_api.h"
#include "desktop/app/window_errors.h"

namespace porterly::shell {

using desktop::AdvisedError;
namespace fs = std::filesystem;

// Per-window state. Every signal connection of this window's widgets and content manager points at
// it. closing marks a window being torn down, which find no longer returns.
struct Windows::Open {
    Windows* owner = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkCssProvider* background = nullptr;
    bool closing = false;
};

// Only "main" and "about" have fixed colours: "main" with dark true gives opaque 23,33,38. Any
// other label gets none, so apply_window_appearance leaves the background it was built with.
std::optional<desktop::Rgba> window_background_color(std::string_view label, bool dark) {
    if (label == "main") return dark ? desktop::Rgba{23, 33, 38, 255} : desktop::Rgba{231, 228, 215, 255};
    if (label == "about") return dark ? desktop::Rgba{41, 52, 58, 255} : desktop::Rgba{244, 240, 228, 255};
    return std::nullopt;
}

namespace {

void set_background(Windows::Open& open, desktop::Rgba color);

// Compares the current URI to the asset origin plus "/". A page on any other origin, or a view
// with no URI yet, counts as foreign.
bool is_our_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && std::string_view(uri).starts_with(std::string(desktop::asset_origin) + "/");
}

// Answers a page's message once, as a JSON envelope the page API unwraps.
desktop::AnswerSink reply_sink(WebKitScriptMessageReply* reply, JSCContext* js) {
    // The reply and the JS context are both referenced here and released together by the
    // shared_ptr deleter when the last copy of the sink is dropped. This keeps them alive for an
    // answer given after the signal handler has returned.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    auto state = std::shared_ptr<WebKitScriptMessageReply>(reply, [js](WebKitScriptMessageReply* r) {
        webkit_script_message_reply_unref(r);
        g_object_unref(js);
    });
    return [state, js](desktop::CommandAnswer answer) {
        core::Json envelope = core::Json::object();
        envelope["ok"] = answer.accepted;
        // For example, CommandAnswer{false, "x"} becomes {"ok":false,"error":"x"}, and an accepted
        // answer puts its value under "value" instead.
        envelope[answer.accepted ? "value" : "error"] = std::move(answer.value);
        JSCValue* value = jsc_value_new_string(js, core::dump_json(envelope).c_str());
        webkit_script_message_reply_return_value(state.get(), value);
        g_object_unref(value);
    };
}

// A null string from JSC becomes an empty string rather than a crash.
std::string message_text(JSCValue* value) {
    char* text = jsc_value_to_string(value);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

// Only navigation and new-window decisions are judged; other types return FALSE so WebKit applies
// its default. New-window requests are always ignored, even for asset URIs. A navigation passes
// only when its URI starts with the asset scheme followed by "://".
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only our own pages load in our windows; everything else is refused.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
        std::string_view(uri).starts_with(std::string(desktop::asset_scheme) + "://")) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Turns dropped URIs into local file names, silently skipping any that g_filename_from_uri
// rejects, and sends {"paths": [...]} to this window's page as "porterly-drop". The list may be
// empty when no URI converted.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer open_pointer) {
    auto* open = static_cast<Windows::Open*>(open_pointer);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) return;
    core::Json paths = core::Json::array();
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.push_back(std::string(path));
            g_free(path);
        }
    }
    g_strfreev(uris);
    core::Json payload = core::Json::object();
    payload["paths"] = std::move(paths);
    open->owner->emit(open->label, "porterly-drop", payload);
}

// Colours both the web view (channels as fractions from 0 to 1) and the GTK window through a CSS
// rule. In the CSS rule the colour channels stay 0–255 while alpha is a fraction, so alpha 255 is
// written as 1.
void set_background(Windows::Open& open, desktop::Rgba color) {
    GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    webkit_web_view_set_background_color(open.view, &rgba);
    std::string css = "window { background-color: rgba(" + std::to_string(color.red) + "," + std::to_string(color.green) +
                      "," + std::to_string(color.blue) + "," + std::to_string(color.alpha / 255.0) + "); }";
    gtk_css_provider_load_from_data(open.background, css.c_str(), -1, nullptr);
}

}  // namespace

Windows::Windows(const desktop::AppContext& context, desktop::Diagnostics& diagnostics,
                 std::optional<fs::path> data_folder)
    : context_(context), diagnostics_(diagnostics), data_folder_(std::move(data_folder)) {
    // The web view's own storage lives in our data folder, not under a name WebKit picks.
    WebKitWebsiteDataManager* data = nullptr;
    // With a data folder, web storage and cache persist under it; without one the data manager is
    // ephemeral and nothing survives the run.
    if (data_folder_) {
        std::string base = (*data_folder_ / "web-data").string();
        std::string cache = (*data_folder_ / "web-cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // Registered before any view exists, since build loads asset URIs through this context.
    register_asset_scheme(web_context_, context_);
    gboolean prefers_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
    // Read before we set it ourselves: later values are the appearance we asked for.
    environment_prefers_dark_ = prefers_dark != FALSE;
    // Must follow the line above, because system_theme_is_dark reads environment_prefers_dark_.
    system_prefers_dark_ = system_theme_is_dark();
    // A new system theme: windows that follow it take its colours.
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(on_system_theme), this);
}

// Dark when the startup preference was dark or the theme name ends in "-dark" or ":dark". So
// "Adwaita:dark" is dark, while "Adwaita" is dark only if the environment asked for dark.
bool Windows::system_theme_is_dark() const {
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    std::string name = theme != nullptr ? theme : "";
    g_free(theme);
    return environment_prefers_dark_ || name.ends_with("-dark") || name.ends_with(":dark");
}

// Reads the saved appearance again on each change, so a saved "light" or "dark" still overrides
// the new system theme.
void Windows::on_system_theme(GObject*, GParamSpec*, gpointer self_pointer) {
    auto* self = static_cast<Windows*>(self_pointer);
    self->system_prefers_dark_ = self->system_theme_is_dark();
    self->apply_appearance(self->saved_appearance());
}

// Marks every window as closing first so find skips them during teardown. Each destroy runs
// on_destroy, which erases that record, so the loop ends when open_ is empty. The web context is
// released only after its views are gone.
Windows::~Windows() {
    for (auto& open : open_) open->closing = true;
    while (!open_.empty()) gtk_widget_destroy(open_.back()->window);
    g_object_unref(web_context_);
}

// Returns the first match that is not closing. A window hidden by close_window is already
// invisible to emit, focus and bring_forward.
Windows::Open* Windows::find(std::string_view label) {
    for (auto& open : open_) {
        if (open->label == label && !open->closing) return open.get();
    }
    return nullptr;
}

bool Windows::window_exists(std::string_view label) { return find(label) != nullptr; }

// Builds the widget tree, wires every signal with the new record's pointer, and stores the record
// in open_ before the page starts loading and the window is shown.
Windows::Open* Windows::build(const desktop::WindowDefinition& definition) {
    auto open = std::make_unique<Open>();
    open->owner = this;
    open->label = definition.label;
    open->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(open->window);
    gtk_window_set_title(window, definition.title.c_str());
    gtk_window_set_default_size(window, definition.size.width, definition.size.height);
    if (definition.minimum) {
        GdkGeometry hints{};
        hints.min_width = definition.minimum->width;
        hints.min_height = definition.minimum->height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A window that cannot be resized is also hinted to the window manager as a dialog.
    if (!definition.resizable) {
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    if (definition.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_widget_set_name(open->window, ("porterly-" + definition.label).c_str());
    open->background = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(open->window), GTK_STYLE_PROVIDER(open->background),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected into the top frame at document start, so the page API exists before the page's own
    // scripts run.
    WebKitUserScript* script = webkit_user_script_new(page_api_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "porterly", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "porterlyEmit", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::porterly", G_CALLBACK(on_invoke), open.get());
    g_signal_connect(content, "script-message-with-reply-received::porterlyEmit", G_CALLBACK(on_emit), open.get());
    open->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content, nullptr));
    g_object_unref(content);
    // The colour from the definition holds until the first load starts, when labels that have a
    // theme colour take it.
    set_background(*open, definition.background);

    g_signal_connect(open->view, "load-changed", G_CALLBACK(on_load_changed), open.get());
    g_signal_connect(open->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(open->view, "drag-data-received", G_CALLBACK(on_drag_data_received), open.get());

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Only the main window gets the menu and its accelerators, and only if attach supplied a menu
    // before this build.
    if (definition.label == "main" && menu_ != nullptr) {
        GtkAccelGroup* accelerators = gtk_accel_group_new();
        gtk_window_add_accel_group(window, accelerators);
        gtk_box_pack_start(GTK_BOX(box), menu_->build(accelerators), FALSE, FALSE, 0);
        g_object_unref(accelerators);
    }
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(open->view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(open->window, "delete-event", G_CALLBACK(on_delete), open.get());
    g_signal_connect(open->window, "destroy", G_CALLBACK(on_destroy), open.get());

    Open* built = open.get();
    open_.push_back(std::move(open));
    webkit_web_view_load_uri(built->view, (std::string(desktop::asset_origin) + "/" + definition.page).c_str());
    gtk_widget_show_all(built->window);
    gtk_window_present(window);
    return built;
}

// Shows and presents a window already open; otherwise builds one from the app's window definition.
// An unknown label is recorded as a shell failure through diagnostics and that error is returned.
std::optional<AdvisedError> Windows::bring_forward(std::string_view label) {
    desktop::WindowErrors errors = desktop::window_errors(label);
    if (Open* open = find(label)) {
        gtk_widget_show(open->window);
        gtk_window_present(GTK_WINDOW(open->window));
        return std::nullopt;
    }
    const desktop::WindowDefinition* definition = desktop::find_window_definition(context_, label);
    if (definition == nullptr) {
        return desktop::record_shell_failure(diagnostics_, errors.operation, errors.settings_item, errors.missing,
                                             "the app configuration has no window labelled " + std::string(label));
    }
    build(*definition);
    return std::nullopt;
}

std::expected<void, std::string> Windows::close_window(std::string_view label) {
    Open* open = find(label);
    if (open == nullptr) return std::unexpected("no window is labelled " + std::string(label));
    // The page asking may be this window's own: hide it now, destroy it once its call has been answered.
    open->closing = true;
    gtk_widget_hide(open->window);
    // The idle source holds its own reference to the widget and drops it with g_object_unref after
    // the destroy. Destroying the widget then runs on_destroy, which removes the record.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer window) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(window));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(open->window), g_object_unref);
    return {};
}

std::expected<void, std::string> Windows::focus_window(std::string_view label) {
    Open* open = find(label);
    if (open == nullptr) return std::unexpected("no window is labelled " + std::string(label));
    gtk_window_present(GTK_WINDOW(open->window));
    return {};
}

// False when no menu is attached or the menu rejects the id.
bool Windows::set_menu_item_enabled(std::string_view id, bool enabled) {
    return menu_ != nullptr && menu_->set_enabled(id, enabled);
}

// Reads the preferences file on every call. No data folder or no "appearance" key gives none,
// which means follow the system.
std::optional<std::string> Windows::saved_appearance() const {
    if (!data_folder_) return std::nullopt;
    desktop::LoadedPreferences loaded = desktop::load_preferences_file(*data_folder_);
    auto found = loaded.values.find("appearance");
    if (found == loaded.values.end()) return std::nullopt;
    return found->second;
}

// Only "light" and "dark" force a theme; any other value, or none, follows system_prefers_dark_.
void Windows::apply_window_appearance(Open& open, const std::optional<std::string>& appearance) {
    bool forced = appearance == "light" || appearance == "dark";
    bool dark = forced ? appearance == "dark" : system_prefers_dark_;
    // GTK has one theme preference per application; WebKit's colour scheme follows it.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    if (auto color = window_background_color(open.label, dark)) set_background(open, *color);
}

void Windows::apply_appearance(const std::optional<std::string>& appearance) {
    for (auto& open : open_) apply_window_appearance(*open, appearance);
}

// The script's result and errors are not observed; true only means a window with that label
// exists.
bool Windows::emit(std::string_view label, std::string_view event, const core::Json& payload) {
    Open* open = find(label);
    if (open == nullptr) return false;
    webkit_web_view_evaluate_javascript(open->view, event_delivery_script(event, payload).c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return true;
}

// The active window's view, else the view of the earliest record in open_, else null. Unlike find,
// windows marked closing are included.
WebKitWebView* Windows::focused_view() {
    for (auto& open : open_) {
        if (gtk_window_is_active(GTK_WINDOW(open->window))) return open->view;
    }
    return open_.empty() ? nullptr : open_.front()->view;
}

GtkWindow* Windows::focused_window() {
    for (auto& open : open_) {
        if (gtk_window_is_active(GTK_WINDOW(open->window))) return GTK_WINDOW(open->window);
    }
    return open_.empty() ? nullptr : GTK_WINDOW(open_.front()->window);
}

std::vector<GtkWindow*> Windows::all_windows() {
    std::vector<GtkWindow*> windows;
    for (auto& open : open_) windows.push_back(GTK_WINDOW(open->window));
    return windows;
}

// Reacts only to load start, so every reload also picks up a changed saved appearance before the
// page draws.
void Windows::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer open_pointer) {
    if (event != WEBKIT_LOAD_STARTED) return;
    auto* open = static_cast<Open*>(open_pointer);
    open->owner->apply_window_appearance(*open, open->owner->saved_appearance());
    // The new page has not said yet which actions it offers.
    if (open->label == "main" && open->owner->menu_ != nullptr) open->owner->menu_->disable_all();
}

// Only the main window asks, and only when main_close_requested is set; returning TRUE keeps it
// open. Other windows close without asking.
gboolean Windows::on_delete(GtkWidget*, GdkEvent*, gpointer open_pointer) {
    auto* open = static_cast<Open*>(open_pointer);
    if (open->label != "main" || !open->owner->main_close_requested) return FALSE;
    return open->owner->main_close_requested() ? FALSE : TRUE;
}

// Runs for every destroyed window, whether from the destructor, close_window's idle callback or
// the user. Erasing the record deletes *open, so open must not be used after erase_if.
void Windows::on_destroy(GtkWidget*, gpointer open_pointer) {
    auto* open = static_cast<Open*>(open_pointer);
    Windows* self = open->owner;
    if (open->label == "main" && self->menu_ != nullptr) self->menu_->forget();
    g_object_unref(open->background);
    std::erase_if(self->open_, [open](const std::unique_ptr<Open>& item) { return item.get() == open; });
    // Without a dock there is no way back to a process without windows: it ends with its last one.
    if (self->open_.empty() && gtk_main_level() > 0) gtk_main_quit();
}

// Always returns TRUE; the answer can come later through the sink. The host dispatcher receives
// the label and whether the view shows our page, and makes its decision from them.
gboolean Windows::on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer open_pointer) {
    auto* open = static_cast<Open*>(open_pointer);
    desktop::AnswerSink answer = reply_sink(reply, jsc_value_get_context(value));
    if (open->owner->host_ == nullptr) {
        answer(desktop::CommandAnswer{false, "The window is still starting."});
        return TRUE;
    }
    desktop::handle_page_message(*open->owner->host_, open->label, is_our_page(open->view), message_text(value),
                                 std::move(answer));
    return TRUE;
}

gboolean Windows::on_emit(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer open_pointer) {
    auto* open = static_cast<Open*>(open_pointer);
    desktop::AnswerSink answer = reply_sink(reply, jsc_value_get_context(value));
    // Only the "main" and "meadow" windows showing our own page may relay events; every other
    // sender gets the ACL refusal.
    if (!is_our_page(open->view) || (open->label != "main" && open->label != "meadow")) {
        answer(desktop::CommandAnswer{false, "Command emit_to not allowed by ACL"});
        return TRUE;
    }
    auto message = core::parse_json(message_text(value));
    // The message must be an object with string "target" and "event"; the payload is passed on as
    // found.
    if (!message || !message->is_object() || !(*message)["target"].is_string() || !(*message)["event"].is_string()) {
        answer(desktop::CommandAnswer{false, "The event message could not be read."});
        return TRUE;
    }
    open->owner->emit((*message)["target"].get<std::string>(), (*message)["event"].get<std::string>(),
                      (*message)["payload"]);
    // Accepted even when no window has the target label, since emit's result is not checked.
    answer(desktop::CommandAnswer{true, nullptr});
    return TRUE;
}

}  // namespace porterly::shell
