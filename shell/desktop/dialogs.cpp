// The native file choosers and the confirmation dialog that asynchronous commands wait on.

#include <string>

#include "shell/desktop/windows.h"

namespace porterly::shell {

namespace {

// "rpp" matches "*.[rR][pP][pP]", so the filter ignores letter case.
std::string any_case_pattern(const std::string& extension) {
    // Non-letters are copied as they are, so "mp3" becomes "*.[mM][pP]3".
    std::string pattern = "*.";
    for (char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Matches the text after the last dot against the list, ignoring letter case: "/p/Song.RPP" with
// {"rpp"} is true.
bool has_extension_of(const std::string& path, const std::vector<std::string>& extensions) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // Rejects a path with no dot, a dot inside a folder name ("/p.d/song"), or a name that starts
    // with its dot ("/p/.rpp"); with no slash, slash + 1 wraps to 0, so ".rpp" is rejected as
    // well.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return false;
    std::string extension = path.substr(dot + 1);
    for (const std::string& known : extensions) {
        if (g_ascii_strcasecmp(known.c_str(), extension.c_str()) == 0) return true;
    }
    return false;
}

// Owned by the dialog through object data; a pick can be finished both by a folder change and by
// the response, and only the first one counts.
struct PickState {
    std::function<void(desktop::PathPick)> done;
    std::vector<std::string> project_extensions;
    bool finished = false;

    void finish(GtkWidget* dialog, desktop::PathPick pick) {
        if (finished) return;
        // Set before calling done, so any re-entry through another signal is ignored.
        finished = true;
        done(std::move(pick));
        gtk_widget_destroy(dialog);
    }
};

std::optional<std::string> chosen_path(GtkFileChooser* chooser) {
    // Null when nothing is chosen; the returned string must be freed with g_free.
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name == nullptr) return std::nullopt;
    std::string path = name;
    g_free(name);
    return path;
}

}  // namespace

void Windows::pick_path(const desktop::PathChoice& choice, std::function<void(desktop::PathPick)> done) {
    // Folder choice takes precedence over audio when both are set.
    const char* title = choice.folder ? "Choose a folder"
                        : choice.audio ? "Choose a full-track export"
                                       : "Choose a saved DAW project";
    GtkFileChooserAction action = choice.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWindow* parent = focused_window();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    choice.folder ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // Restricts choices to local files, so a chosen file has a filename to return.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    // Deleted by the destroy notify together with the dialog.
    auto* state = new PickState{std::move(done), {}, false};
    g_object_set_data_full(G_OBJECT(dialog), "porterly-pick", state,
                           [](gpointer data) { delete static_cast<PickState*>(data); });
    if (!choice.folder) {
        GtkFileFilter* filter = gtk_file_filter_new();
        if (choice.audio) {
            gtk_file_filter_set_name(filter, "Captured audio");
            // Patterns are matched case-sensitively, so both lower and upper case forms are
            // listed.
            for (const char* pattern : {"*.wav", "*.aif", "*.aiff", "*.WAV", "*.AIF", "*.AIFF"}) {
                gtk_file_filter_add_pattern(filter, pattern);
            }
        } else {
            gtk_file_filter_set_name(filter, "DAW projects");
            for (const std::string& extension : choice.project_extensions) {
                gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
            }
            // Copied into the state so the folder-change handler can check them after choice is
            // gone.
            state->project_extensions = choice.project_extensions;
            // A Logic Pro project is a folder: opening one in the chooser chooses it.
            g_signal_connect(dialog, "current-folder-changed", G_CALLBACK(+[](GtkFileChooser* chooser, gpointer) {
                                 auto* pick = static_cast<PickState*>(g_object_get_data(G_OBJECT(chooser), "porterly-pick"));
                                 gchar* folder = gtk_file_chooser_get_current_folder(chooser);
                                 if (folder == nullptr) return;
                                 std::string path = folder;
                                 g_free(folder);
                                 if (has_extension_of(path, pick->project_extensions)) {
                                     pick->finish(GTK_WIDGET(chooser), std::optional<std::string>(path));
                                 }
                             }),
                             nullptr);
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer) {
                         auto* pick = static_cast<PickState*>(g_object_get_data(G_OBJECT(self), "porterly-pick"));
                         std::optional<std::string> path;
                         // Cancel or closing the window leaves path empty, so done receives no
                         // path.
                         if (response == GTK_RESPONSE_ACCEPT) path = chosen_path(GTK_FILE_CHOOSER(self));
                         pick->finish(GTK_WIDGET(self), path);
                     }),
                     nullptr);
    gtk_widget_show_all(dialog);
}

void Windows::confirm(std::string_view title, std::string_view message, std::string_view accept,
                      std::string_view keep, std::function<void(bool)> done) {
    // Modal, and parented to the focused window when there is one.
    GtkWidget* dialog = gtk_message_dialog_new(focused_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                               "%s", std::string(title).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", std::string(message).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(keep).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(accept).c_str(), GTK_RESPONSE_ACCEPT);
    // Keeping is the default response, so pressing Enter does not accept.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Owned by the dialog and deleted with it through the destroy notify.
    auto* answer = new std::function<void(bool)>(std::move(done));
    g_object_set_data_full(G_OBJECT(dialog), "porterly-confirm", answer,
                           [](gpointer data) { delete static_cast<std::function<void(bool)>*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer) {
                         auto* call = static_cast<std::function<void(bool)>*>(
                             g_object_get_data(G_OBJECT(self), "porterly-confirm"));
                         (*call)(response == GTK_RESPONSE_ACCEPT);
                         gtk_widget_destroy(GTK_WIDGET(self));
                     }),
                     nullptr);
    gtk_widget_show_all(dialog);
}

}  // namespace porterly::shell
