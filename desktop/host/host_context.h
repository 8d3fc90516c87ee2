#pragma once
// What the host commands reach besides their arguments: the diagnostics log, the jobs state,
// the data folder, and the window shell's services behind small interfaces, so that the
// commands run and are tested without a window.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/jobs/advised_error.h"
#include "desktop/diagnostics/diagnostics_log.h"
#include "desktop/jobs/running_job.h"

namespace porterly::desktop {

class SupportReminder;

struct PathChoice {
    bool folder = false;
    bool audio = false;
    std::vector<std::string> project_extensions;  // the chooser's filter, without dots
};

// The chosen path, none when the user cancelled, or the chooser's error text.
using PathPick = std::expected<std::optional<std::string>, std::string>;

// The windows, menu and dialogs of the desktop; the shell implements it with GTK.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    // Shows and focuses the window, building it from its definition when it is not open; the
    // recorded error when that failed.
    virtual std::optional<AdvisedError> bring_forward(std::string_view label) = 0;
    virtual bool window_exists(std::string_view label) = 0;
    virtual std::expected<void, std::string> close_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
    // False when the menu has no item with that id.
    virtual bool set_menu_item_enabled(std::string_view id, bool enabled) = 0;
    virtual void apply_appearance(const std::optional<std::string>& appearance) = 0;
    // Asynchronous: `done` runs later on the main thread.
    virtual void pick_path(const PathChoice& choice, std::function<void(PathPick)> done) = 0;
    virtual void confirm(std::string_view title, std::string_view message, std::string_view accept,
                         std::string_view keep, std::function<void(bool)> done) = 0;
};

// Where asynchronous commands run their blocking work, and how they come back.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void run_blocking(std::function<void()> work) = 0;
    virtual void on_main(std::function<void()> step) = 0;
};

// Runs an outside program (the opener, kill) and waits: its wait status, or the errno of a
// start that failed.
using ProgramRunner = std::function<std::expected<int, int>(const std::vector<std::string>& arguments)>;

struct HostContext {
    Diagnostics& diagnostics;
    Jobs& jobs;
    // The app data folder; none when it cannot be determined.
    std::optional<std::filesystem::path> data_folder;
    WindowPort& windows;
    TaskRunner& tasks;
    ProgramRunner run_program;
    // The program that runs conversions; this executable itself when none is given.
    std::optional<std::filesystem::path> worker_program = std::nullopt;
    SupportReminder* reminder = nullptr;
};

}  // namespace porterly::desktop
