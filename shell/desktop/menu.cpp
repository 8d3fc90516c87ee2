/*
 * Builds the GTK menu bar and routes every activation to one callback as the string id stored on
 * the item. Items listed in page_items belong to the page: add_item creates them insensitive and
 * records them in items_ by id, so set_enabled and disable_all can toggle them later, while all
 * other ids are native and stay enabled. on_activate reads the id back from the item and passes it
 * to the callback given at construction; the Menu pointer is the signal's user data, so the Menu
 * must outlive the bar's items.
 */
#include "shell/desktop/menu.h"

#include <array>

namespace porterly::shell {

namespace {

struct PageItem {
    const char* id;
    const char* text;
    // Null means the item gets no accelerator.
    const char* accelerator;  // GTK accelerator syntax; Ctrl stands where a Mac has Command
};

// Eleven entries; the page lambda in build dereferences its lookup, so every id it is given must
// appear here.
constexpr std::array<PageItem, 11> page_items{{
    {"settings", "Settings...", "<Control>comma"},
    {"choose-project", "Choose Project...", "<Control>o"},
    {"choose-output", "Choose Output Location...", "<Control><Alt>o"},
    {"convert", "Convert Project", "<Control>Return"},
    {"cancel", "Cancel Conversion", "<Control>period"},
    {"open-result", "Open Converted Project", "<Control><Shift>r"},
    {"reveal-result", "Show Converted Project in Folder", nullptr},
    {"return-result", "Send Back to Source DAW...", nullptr},
    {"view-transfer", "Transfer", "<Control>1"},
    {"view-review", "Transfer Options", "<Control>2"},
    {"view-history", "Recent Jobs & Recovery", "<Control>3"},
}};

// Linear search; null for native ids.
const PageItem* page_item(std::string_view id) {
    for (const PageItem& item : page_items) {
        if (id == item.id) return &item;
    }
    return nullptr;
}

// Appends the titled top item to the bar and returns the empty submenu for the caller to fill.
GtkWidget* submenu(GtkWidget* bar, const char* title) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(title);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

void separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

}  // namespace

bool Menu::is_page_item(std::string_view id) const { return page_item(id) != nullptr; }

GtkWidget* Menu::add_item(GtkWidget* menu, GtkAccelGroup* accelerators, const char* id, const char* text,
                          const char* accelerator) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    // The item keeps its own copy of the id, freed with the item.
    g_object_set_data_full(G_OBJECT(item), "porterly-id", g_strdup(id), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    if (accelerator != nullptr) {
        guint key = 0;
        GdkModifierType modifiers{};
        // An unparsable string leaves key at 0, and the item then gets no accelerator.
        gtk_accelerator_parse(accelerator, &key, &modifiers);
        if (key != 0) gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    if (const PageItem* page = page_item(id)) {
        gtk_widget_set_sensitive(item, FALSE);
        // Keyed by the table's string, the same id the page uses to enable it.
        items_[page->id] = item;
    }
    return item;
}

GtkWidget* Menu::build(GtkAccelGroup* accelerators) {
    // Cleared first so a rebuilt bar's page items replace references to the old ones.
    items_.clear();
    auto page = [&](GtkWidget* menu, std::string_view id) {
        const PageItem* item = page_item(id);
        add_item(menu, accelerators, item->id, item->text, item->accelerator);
    };
    GtkWidget* bar = gtk_menu_bar_new();

    GtkWidget* app = submenu(bar, "_Porterly");
    add_item(app, accelerators, "about", "About Porterly", nullptr);
    separator(app);
    page(app, "settings");
    separator(app);
    add_item(app, accelerators, "hide", "Hide Porterly", "<Control>h");
    separator(app);
    add_item(app, accelerators, "quit", "Quit Porterly", "<Control>q");

    GtkWidget* file = submenu(bar, "_File");
    page(file, "choose-project");
    page(file, "choose-output");
    separator(file);
    page(file, "convert");
    page(file, "cancel");
    separator(file);
    page(file, "open-result");
    page(file, "reveal-result");
    page(file, "return-result");
    separator(file);
    add_item(file, accelerators, "close-window", "Close Window", "<Control>w");

    GtkWidget* edit = submenu(bar, "_Edit");
    add_item(edit, accelerators, "undo", "Undo", "<Control>z");
    add_item(edit, accelerators, "redo", "Redo", "<Control><Shift>z");
    separator(edit);
    add_item(edit, accelerators, "cut", "Cut", "<Control>x");
    add_item(edit, accelerators, "copy", "Copy", "<Control>c");
    add_item(edit, accelerators, "paste", "Paste", "<Control>v");
    add_item(edit, accelerators, "select-all", "Select All", "<Control>a");

    GtkWidget* view = submenu(bar, "_View");
    page(view, "view-transfer");
    page(view, "view-review");
    page(view, "view-history");
    separator(view);
    add_item(view, accelerators, "full-screen", "Toggle Full Screen", "F11");

    GtkWidget* window = submenu(bar, "_Window");
    add_item(window, accelerators, "show-main", "Porterly", nullptr);
    separator(window);
    add_item(window, accelerators, "minimize", "Minimize", "<Control>m");
    add_item(window, accelerators, "zoom", "Zoom", nullptr);
    separator(window);
    add_item(window, accelerators, "bring-all-to-front", "Bring All to Front", nullptr);

    GtkWidget* help = submenu(bar, "_Help");
    add_item(help, accelerators, "help", "Help Center", nullptr);
    add_item(help, accelerators, "support", "Support Fernhollow", nullptr);
    return bar;
}

bool Menu::set_enabled(std::string_view id, bool enabled) {
    auto found = items_.find(id);
    // Native ids, and any id after forget, are not found here.
    if (found == items_.end()) return false;
    gtk_widget_set_sensitive(found->second, enabled ? TRUE : FALSE);
    return true;
}

void Menu::disable_all() {
    for (auto& [id, item] : items_) gtk_widget_set_sensitive(item, FALSE);
}

void Menu::on_activate(GtkMenuItem* item, gpointer self) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "porterly-id"));
    // Items without a stored id are ignored.
    if (id != nullptr) static_cast<Menu*>(self)->chosen_(id);
}

}  // namespace porterly::shell
