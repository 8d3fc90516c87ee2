/*
 * Declares the fakes and the fixture that ties them to one HostContext. Member order in
 * HostFixture matters: dir comes first, data and diagnostics are built from it, and host is last
 * because its constructor takes references to the members above it. Moving host higher would hand
 * it members that are not yet constructed.
 */
#pragma once
// A host without a window: recorded window requests, tasks run at once, a temporary data folder.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/dispatcher.h"
#include "support/temp_dir.h"

namespace porterly::testing {

class FakeWindows : public desktop::WindowPort {
public:
    // The main window starts open, matching the window that call uses by default.
    std::vector<std::string> open{"main"};
    // Only these two menu ids exist, and both start disabled.
    std::map<std::string, bool> menu{{"convert", false}, {"settings", false}};
    std::vector<std::optional<std::string>> appearances;
    std::optional<desktop::AdvisedError> bring_forward_error;
    std::vector<std::string> brought_forward;
    // An empty optional is the pick given unless a test sets one.
    desktop::PathPick next_pick = std::optional<std::string>();
    std::vector<desktop::PathChoice> picks;
    // Confirmations answer yes unless a test changes this.
    bool confirm_answer = true;
    std::vector<std::string> confirmations;

    std::optional<desktop::AdvisedError> bring_forward(std::string_view label) override;
    bool window_exists(std::string_view label) override;
    std::expected<void, std::string> close_window(std::string_view label) override;
    std::expected<void, std::string> focus_window(std::string_view) override { return {}; }
    bool set_menu_item_enabled(std::string_view id, bool enabled) override;
    void apply_appearance(const std::optional<std::string>& appearance) override { appearances.push_back(appearance); }
    void pick_path(const desktop::PathChoice& choice, std::function<void(desktop::PathPick)> done) override;
    void confirm(std::string_view title, std::string_view message, std::string_view, std::string_view,
                 std::function<void(bool)> done) override;
};

// Work and main-thread steps both run at once on the caller's thread, so a command answers before
// dispatch returns.
class InlineTasks : public desktop::TaskRunner {
public:
    void run_blocking(std::function<void()> work) override { work(); }
    void on_main(std::function<void()> step) override { step(); }
};

struct Answer {
    // Stays false until the command's callback runs.
    bool answered = false;
    bool accepted = false;
    core::Json value;
};

class HostFixture {
public:
    HostFixture();

    // Calls as the main window unless told otherwise; asserts one answer.
    Answer call(std::string_view command, core::Json args = core::Json::object(), std::string_view window = "main");
    // The whole page message path, with its capability check.
    Answer post(std::string_view message, std::string_view window = "main", bool embedded = true);

    TempDir dir;
    std::filesystem::path data = dir / "data";
    desktop::Diagnostics diagnostics{dir / "logs", std::nullopt};
    desktop::Jobs jobs;
    FakeWindows windows;
    InlineTasks tasks;
    std::vector<std::vector<std::string>> programs_run;
    // The status returned by every program the host runs.
    int program_status = 0;
    desktop::HostContext host;
};

}  // namespace porterly::testing
