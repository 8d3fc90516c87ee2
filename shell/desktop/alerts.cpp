/*
 * Reports messages on the error stream and, once a display has been declared, as centered modal
 * GTK warning dialogs titled with the application name. A shared atomic flag, set through
 * set_alerts_have_display, gates every dialog, so alerts raised before GTK starts reach stderr
 * only. alert_dialog builds the common dialog. show_fatal_alert runs it to completion, while
 * show_alert_from_thread and show_message_dialog show it without blocking, the former by posting
 * an idle callback to the GTK main loop that owns a heap copy of the text.
 */
#include "shell/desktop/alerts.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>

namespace porterly::shell {

namespace {

// Atomic because show_alert_from_thread reads it on any thread while the main thread sets it.
std::atomic<bool> have_display{false};

GtkWidget* alert_dialog(const std::string& text, GtkMessageType type) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", "Porterly");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Porterly");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    return dialog;
}

void show_without_waiting(const std::string& text, GtkMessageType type) {
    GtkWidget* dialog = alert_dialog(text, type);
    // The dialog destroys itself when answered, because no caller stays behind to do it.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(dialog);
}

}  // namespace

void set_alerts_have_display(bool has_display) { have_display = has_display; }

void show_fatal_alert(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!have_display) return;
    GtkWidget* dialog = alert_dialog(text, GTK_MESSAGE_WARNING);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void show_alert_from_thread(std::string text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!have_display) return;
    // The heap copy is freed by the destroy notify when the idle source is removed, so it lives
    // exactly as long as the callback may still need it.
    auto* owned = new std::string(std::move(text));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            show_without_waiting(*static_cast<std::string*>(data), GTK_MESSAGE_WARNING);
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::string*>(data); });
}

void show_message_dialog(const std::optional<desktop::AdvisedError>& error) {
    if (!error || !have_display) return;
    // The three fields are joined with single spaces into one secondary text.
    show_without_waiting(error->what + " " + error->safe + " " + error->next, GTK_MESSAGE_WARNING);
}

}  // namespace porterly::shell
