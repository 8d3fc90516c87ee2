/*
 * Implements the test doubles behind HostFixture. FakeWindows records every window request in
 * public members and answers from fields a test sets beforehand. HostFixture builds the
 * HostContext on these fakes with a program runner that records each argument list and returns
 * program_status. call and post catch the command's single answer in a shared Answer.
 */
#include "desktop/host/host_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace porterly::testing {

std::optional<desktop::AdvisedError> FakeWindows::bring_forward(std::string_view label) {
    // The label is recorded before the error check, so a refused request is still listed in
    // brought_forward.
    brought_forward.emplace_back(label);
    if (bring_forward_error) return bring_forward_error;
    // A label already open is not added a second time.
    if (!window_exists(label)) open.emplace_back(label);
    return std::nullopt;
}

bool FakeWindows::window_exists(std::string_view label) { return std::ranges::find(open, label) != open.end(); }

std::expected<void, std::string> FakeWindows::close_window(std::string_view label) {
    auto found = std::ranges::find(open, label);
    // Closing a label that is not open yields an error text naming it, and open stays unchanged.
    if (found == open.end()) return std::unexpected("no window " + std::string(label));
    open.erase(found);
    return {};
}

bool FakeWindows::set_menu_item_enabled(std::string_view id, bool enabled) {
    auto found = menu.find(std::string(id));
    // Only ids already in menu can change; an unknown id returns false and is not added.
    if (found == menu.end()) return false;
    found->second = enabled;
    return true;
}

void FakeWindows::pick_path(const desktop::PathChoice& choice, std::function<void(desktop::PathPick)> done) {
    picks.push_back(choice);
    // The callback runs at once with next_pick, before pick_path returns.
    done(next_pick);
}

void FakeWindows::confirm(std::string_view title, std::string_view message, std::string_view, std::string_view,
                          std::function<void(bool)> done) {
    // Only title and message are kept, joined by "|"; the two button texts are ignored.
    confirmations.push_back(std::string(title) + "|" + std::string(message));
    done(confirm_answer);
}

HostFixture::HostFixture()
    : host{diagnostics, jobs, data, windows, tasks, [this](const std::vector<std::string>& arguments) {
               programs_run.push_back(arguments);
               return std::expected<int, int>(program_status);
           }} {}

Answer HostFixture::call(std::string_view command, core::Json args, std::string_view window) {
    // The answer lives in a shared_ptr because the callback is moved into CommandCall and may be
    // kept by the host; shared ownership keeps the target valid as long as either side holds it.
    auto answer = std::make_shared<Answer>();
    desktop::CommandCall call{std::string(command), std::move(args), std::string(window),
                              [answer](desktop::CommandAnswer given) {
                                  EXPECT_FALSE(answer->answered) << "answered twice";
                                  answer->answered = true;
                                  answer->accepted = given.accepted;
                                  answer->value = std::move(given.value);
                              }};
    // dispatch_app_command must take the command even when its arguments are refused; the refusal
    // arrives through the callback instead.
    EXPECT_TRUE(desktop::dispatch_app_command(host, std::move(call))) << command;
    EXPECT_TRUE(answer->answered) << command;
    return *answer;
}

Answer HostFixture::post(std::string_view message, std::string_view window, bool embedded) {
    // Unlike call, this goes through handle_page_message with the window and embedded flag and
    // does not check for a second answer.
    auto answer = std::make_shared<Answer>();
    desktop::handle_page_message(host, window, embedded, message, [answer](desktop::CommandAnswer given) {
        answer->answered = true;
        answer->accepted = given.accepted;
        answer->value = std::move(given.value);
    });
    EXPECT_TRUE(answer->answered);
    return *answer;
}

}  // namespace porterly::testing
