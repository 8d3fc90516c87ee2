#pragma once
// The application menu, a GTK menu bar at the top of the main window. The page's own items start
// disabled and are enabled by the page; choosing one is forwarded to it as "porterly-menu".

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace porterly::shell {

class Menu {
public:
    // Every choice, page-owned or native ("about", "help", "quit", "copy", ...), goes to `chosen`.
    explicit Menu(std::function<void(std::string_view id)> chosen) : chosen_(std::move(chosen)) {}

    // A new menu bar; its page items are disabled and replace those of an earlier bar.
    GtkWidget* build(GtkAccelGroup* accelerators);
    // False when no page item has that id.
    bool set_enabled(std::string_view id, bool enabled);
    void disable_all();
    // The bar's window is gone.
    void forget() { items_.clear(); }
    bool is_page_item(std::string_view id) const;

private:
    GtkWidget* add_item(GtkWidget* menu, GtkAccelGroup* accelerators, const char* id, const char* text,
                        const char* accelerator);
    static void on_activate(GtkMenuItem* item, gpointer self);

    std::function<void(std::string_view)> chosen_;
    std::map<std::string, GtkWidget*, std::less<>> items_;
};

}  // namespace porterly::shell
