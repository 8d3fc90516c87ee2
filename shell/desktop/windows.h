#pragma once
// The desktop's windows: each a GTK window holding a web view on our asset scheme, built from
// its definition, brought forward, themed, and closed. It is also the WindowPort of the host.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text/json_fwd.h"
#include "desktop/app/app_context.h"
#include "desktop/host/host_context.h"

namespace porterly::shell {

class Menu;

class Windows : public desktop::WindowPort {
public:
    Windows(const desktop::AppContext& context, desktop::Diagnostics& diagnostics,
            std::optional<std::filesystem::path> data_folder);
    ~Windows() override;

    void attach(desktop::HostContext* host, Menu* menu) {
        host_ = host;
        menu_ = menu;
    }
    // Asked when the main window is closed; true lets it close.
    std::function<bool()> main_close_requested;

    std::optional<desktop::AdvisedError> bring_forward(std::string_view label) override;
    bool window_exists(std::string_view label) override;
    std::expected<void, std::string> close_window(std::string_view label) override;
    std::expected<void, std::string> focus_window(std::string_view label) override;
    bool set_menu_item_enabled(std::string_view id, bool enabled) override;
    void apply_appearance(const std::optional<std::string>& appearance) override;
    void pick_path(const desktop::PathChoice& choice, std::function<void(desktop::PathPick)> done) override;
    void confirm(std::string_view title, std::string_view message, std::string_view accept, std::string_view keep,
                 std::function<void(bool)> done) override;

    // Delivers an event to the page of the window with that label; false when there is none.
    bool emit(std::string_view label, std::string_view event, const core::Json& payload);
    WebKitWebView* focused_view();
    GtkWindow* focused_window();
    std::vector<GtkWindow*> all_windows();

    struct Open;

private:
    Open* find(std::string_view label);
    Open* build(const desktop::WindowDefinition& definition);
    void apply_window_appearance(Open& window, const std::optional<std::string>& appearance);
    std::optional<std::string> saved_appearance() const;

    bool system_theme_is_dark() const;
    static void on_system_theme(GObject* settings, GParamSpec* property, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer open);
    static gboolean on_invoke(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer open);
    static gboolean on_emit(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer open);

    const desktop::AppContext& context_;
    desktop::Diagnostics& diagnostics_;
    std::optional<std::filesystem::path> data_folder_;
    desktop::HostContext* host_ = nullptr;
    Menu* menu_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    bool environment_prefers_dark_ = false;
    bool system_prefers_dark_ = false;
    std::vector<std::unique_ptr<Open>> open_;
};

// The window background by label and theme; none for windows that keep their own.
std::optional<desktop::Rgba> window_background_color(std::string_view label, bool dark);

}  // namespace porterly::shell
