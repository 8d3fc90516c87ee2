#pragma once
// What the user is told when a window cannot be brought forward, by window.

#include <string>
#include <string_view>

#include "desktop/jobs/advised_error.h"

namespace porterly::desktop {

struct WindowErrors {
    std::string operation;      // of the recorded diagnostic
    std::string window_item;    // show, focus or creating failed
    std::string settings_item;  // the definition is missing
    AdvisedError failed;        // show, focus or creating failed
    AdvisedError missing;       // the definition is missing
};

// For "main", "about" and "meadow"; any other label is treated as the meadow's kind of optional window.
WindowErrors window_errors(std::string_view label);

}  // namespace porterly::desktop
