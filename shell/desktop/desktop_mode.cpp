// The desktop mode: the application context, GTK, the start-up checks, the job watcher, the
// windows and menu, the event loop, and a clean end.

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "core/text/json.h"
#include "desktop/app/app_context.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/opening/program_runner.h"
#include "desktop/opening/web_pages.h"
#include "desktop/reminder/support_store.h"
#include "desktop/startup/app_folders.h"
#include "desktop/startup/run_marker.h"
#include "desktop/startup/startup_checks.h"
#include "shell/desktop/alerts.h"
#include "shell/desktop/gtk_tasks.h"
#include "shell/desktop/menu.h"
#include "shell/desktop/windows.h"
#include "shell/modes.h"
#include "shell/ui_files/ui_files.h"

namespace porterly::shell {

namespace {

namespace fs = std::filesystem;

// Building the description needs more stack than a default thread offers.
std::unique_ptr<desktop::AppContext> build_context_on_big_stack() {
    // The worker thread writes its result through a pointer to this local.
    std::unique_ptr<desktop::AppContext> context;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 8 MiB, set explicitly instead of relying on the platform's default stack size.
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread{};
    auto body = [](void* out) -> void* {
        *static_cast<std::unique_ptr<desktop::AppContext>*>(out) =
            std::make_unique<desktop::AppContext>(desktop::generate_app_context(embedded_ui_files()));
        return nullptr;
    };
    // Nothing can run without the context, so failing to start the thread aborts.
    if (pthread_create(&thread, &attributes, body, &context) != 0) {
        std::fputs("Porterly could not create the thread that builds its interface.\n", stderr);
        std::abort();
    }
    pthread_attr_destroy(&attributes);
    // Joining before returning makes the thread's write to context visible and ends its use of the
    // local.
    pthread_join(thread, nullptr);
    return context;
}

// Set only after the diagnostics exist; record_panic skips recording while it is null.
desktop::Diagnostics* panic_log = nullptr;
// The handler that was installed before record_panic, called afterwards so the usual report still
// happens.
std::terminate_handler kept_terminate = nullptr;

// The panic hook: record, then the usual report.
[[noreturn]] void record_panic() {
    if (panic_log != nullptr) {
        std::string cause = "panicked at an unhandled failure";
        // There is no current exception when terminate was not reached through a throw; exceptions
        // not derived from std::exception keep the plain cause.
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                cause += ":\n" + std::string(error.what());
            } catch (...) {
            }
        }
        std::vector<std::string> causes{cause};
        panic_log->record("unexpected failure", "Porterly", causes, desktop::DiagnosticSource::shell);
    }
    if (kept_terminate != nullptr) kept_terminate();
    // Covers both no previous handler and a previous handler that returns.
    std::abort();
}

// Runs forever on a detached thread, refreshing the running job under the jobs lock every 500 ms.
void watch_running_job(desktop::Jobs* jobs) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        desktop::JobsGuard guard = desktop::lock_jobs(*jobs);
        desktop::refresh_running_job(guard);
    }
}

// Lives on the heap for the whole process; callbacks capture a raw pointer to it, which holds
// because run_desktop_mode ends with _Exit instead of destroying it.
struct Desktop {
    std::unique_ptr<desktop::AppContext> context;
    std::unique_ptr<desktop::Diagnostics> diagnostics;
    desktop::Jobs jobs;
    fs::path data_folder;
    std::unique_ptr<Windows> windows;
    std::unique_ptr<Menu> menu;
    GtkTasks tasks;
    std::unique_ptr<desktop::SupportReminder> reminder;
    std::unique_ptr<desktop::HostContext> host;

    bool conversion_running() {
        desktop::JobsGuard guard = desktop::lock_jobs(jobs);
        // Refreshing before the check keeps a job that has already finished from counting as
        // running.
        desktop::refresh_running_job(guard);
        return guard->running.has_value();
    }

    // True when the application may end now; otherwise the user is asked first.
    bool quit_requested() {
        if (!conversion_running()) return true;
        // confirm does not wait: this returns false at once, and the main loop is ended later from
        // the callback only if the user accepts.
        windows->confirm("Quit while converting?",
                         "A conversion is still running. If you quit now, it keeps running and finishes without "
                         "Porterly open. Next time you open Porterly, its result is under Recent jobs & recovery. Your "
                         "original projects are not changed.",
                         "Quit anyway", "Keep working", [](bool quit) {
                             if (quit) gtk_main_quit();
                         });
        return false;
    }

    void open_menu_link(int index) {
        // Index 0 is the help link and 1 the support link, as chosen in menu_chosen.
        if (auto failure = desktop::open_external_page(host->run_program, index)) {
            show_message_dialog(desktop::record_advised_error(*diagnostics, *failure));
        }
    }

    void editing(const char* command) {
        // Does nothing when no web view has focus.
        if (WebKitWebView* view = windows->focused_view()) webkit_web_view_execute_editing_command(view, command);
    }

    // Native ids are handled here, each branch returning; any other id falls through to the page.
    // For example "convert" matches none of these and reaches the main window as event
    // "porterly-menu" with payload "convert".
    void menu_chosen(std::string_view id) {
        if (id == "about") return show_message_dialog(windows->bring_forward("about"));
        if (id == "show-main") return show_message_dialog(windows->bring_forward("main"));
        if (id == "help") return open_menu_link(0);
        if (id == "support") return open_menu_link(1);
        if (id == "quit") {
            if (quit_requested()) gtk_main_quit();
            return;
        }
        if (id == "undo") return editing(WEBKIT_EDITING_COMMAND_UNDO);
        if (id == "redo") return editing(WEBKIT_EDITING_COMMAND_REDO);
        if (id == "cut") return editing(WEBKIT_EDITING_COMMAND_CUT);
        if (id == "copy") return editing(WEBKIT_EDITING_COMMAND_COPY);
        if (id == "paste") return editing(WEBKIT_EDITING_COMMAND_PASTE);
        if (id == "select-all") return editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        // Looked up only once the editing commands are ruled out; it may be null, which each
        // window command checks.
        GtkWindow* focused = windows->focused_window();
        if (id == "close-window") {
            if (focused != nullptr) gtk_window_close(focused);
            return;
        }
        if (id == "hide") {
            for (GtkWindow* window : windows->all_windows()) gtk_window_iconify(window);
            return;
        }
        if (id == "minimize") {
            if (focused != nullptr) gtk_window_iconify(focused);
            return;
        }
        if (id == "zoom" || id == "full-screen") {
            if (focused == nullptr) return;
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(focused));
            // Without a GdkWindow the state is empty, so zoom maximizes and full screen goes full
            // screen.
            GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
            if (id == "zoom") {
                (state & GDK_WINDOW_STATE_MAXIMIZED) ? gtk_window_unmaximize(focused) : gtk_window_maximize(focused);
            } else {
                (state & GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(focused) : gtk_window_fullscreen(focused);
            }
            return;
        }
        if (id == "bring-all-to-front") {
            for (GtkWindow* window : windows->all_windows()) gtk_window_present(window);
            return;
        }
        // Everything else belongs to the page.
        windows->emit("main", "porterly-menu", core::Json(std::string(id)));
    }
};

// Prints the detailed reason, shows the general advice, then exits with status 1.
void start_failure(const std::string& error) {
    std::fprintf(stderr, "Could not start Porterly: %s\n", error.c_str());
    show_fatal_alert(desktop::advice_one_line(desktop::start_failure_error()));
    std::exit(1);
}

}  // namespace

int run_desktop_mode(int argc, char** argv) {
    auto app = std::make_unique<Desktop>();
    // Built before GTK starts, so a failure here can only be reported on stderr.
    app->context = build_context_on_big_stack();
    if (!app->context) {
        std::fputs("The application context failed during creation.\n", stderr);
        // Exits with status 101 when no context was produced.
        std::exit(101);
    }
    // start_failure never returns, so the display flag is set only when GTK did initialise.
    if (!gtk_init_check(&argc, &argv)) start_failure("no display is available for its window");
    set_alerts_have_display(true);

    // Set-up, in order: the log, the data folder, the single copy, earlier jobs, the run marker.
    app->diagnostics = std::make_unique<desktop::Diagnostics>(desktop::chosen_log_folder(), desktop::home_for_redaction());
    app->data_folder = desktop::chosen_data_folder();
    std::optional<fs::path> home;
    // The home path is optional; without one the checks get no home folder.
    if (auto text = desktop::home_for_redaction()) home = fs::path(*text);
    desktop::StartupChecks checks = desktop::run_startup_checks(*app->diagnostics, app->data_folder, home, getpid());
    if (checks.already_open) {
        show_fatal_alert(desktop::advice_one_line(desktop::already_open_error()));
        // Another copy is already open: after the alert this one exits with status 0.
        std::exit(0);
    }
    // These go through the idle queue and appear once gtk_main starts running it.
    for (std::string& alert : checks.alerts) show_alert_from_thread(std::move(alert));

    panic_log = app->diagnostics.get();
    // Installed only now so a termination always finds panic_log set.
    kept_terminate = std::set_terminate(record_panic);
    {
        desktop::JobsGuard guard = desktop::lock_jobs(app->jobs);
        // An existing hook is kept; one is only added when none is set.
        if (!guard->diagnostic_hook) {
            desktop::Diagnostics* log = app->diagnostics.get();
            guard->diagnostic_hook = [log](const std::string& text) -> std::optional<std::string> {
                std::vector<std::string> causes{text};
                return log->record("run conversion", "conversion worker", causes, desktop::DiagnosticSource::host);
            };
        }
    }
    // The detached watcher holds a pointer into app, which is never destroyed.
    std::thread(watch_running_job, &app->jobs).detach();

    // Raw pointer captured by the callbacks below; valid until the process ends.
    Desktop* self = app.get();
    app->windows = std::make_unique<Windows>(*app->context, *app->diagnostics, app->data_folder);
    app->menu = std::make_unique<Menu>([self](std::string_view id) { self->menu_chosen(id); });
    app->host = std::make_unique<desktop::HostContext>(desktop::HostContext{
        *app->diagnostics, app->jobs, app->data_folder, *app->windows, app->tasks, desktop::run_and_wait});
    app->reminder = std::make_unique<desktop::SupportReminder>(app->data_folder);
    app->host->reminder = app->reminder.get();
    // Attached only after the host and menu exist, since the windows are given pointers to both.
    app->windows->attach(app->host.get(), app->menu.get());
    // Closing the main window asks to quit: without a dock there is no way back to a process
    // that keeps running without it.
    app->windows->main_close_requested = [self]() {
        // Returns true only when the window may close now; otherwise the confirmation decides
        // later.
        if (!self->quit_requested()) return false;
        gtk_main_quit();
        return true;
    };

    // Failing to show the main window ends the process through start_failure.
    if (auto error = app->windows->bring_forward("main")) start_failure(desktop::advice_one_line(*error));
    gtk_main();

    // Reached only after gtk_main returns, for a normal quit.
    desktop::remove_run_marker(app->data_folder, getpid());
    // Other threads (the watcher, tasks) may still hold the state: end without tearing it down.
    std::fflush(nullptr);
    // _Exit skips destructors and atexit handlers and does not flush stdio, hence the fflush just
    // before.
    std::_Exit(0);
}

}  // namespace porterly::shell
