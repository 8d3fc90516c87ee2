/*
 * Maps a window label to what is recorded and shown when that window cannot be brought forward.
 * This covers the diagnostic operation name, the two item names, and two advised errors: one for a
 * failed show, focus or create, and one for a missing definition.
 */
#include "desktop/app/window_errors.h"

namespace porterly::desktop {

// Labels are compared exactly. Every label other than main and about, including unknown ones, gets
// the meadow texts.
WindowErrors window_errors(std::string_view label) {
    using enum ErrorCategory;
    if (label == "main") {
        return {"show Porterly window", "main window", "main window settings",
                advised_error(window_part_missing, "The Porterly window did not open.",
                              "Your work and any running conversion are unchanged.",
                              "Quit and reopen Porterly to see your work."),
                advised_error(window_part_missing, "The Porterly window settings are missing from this installation.",
                              "Any running conversion keeps going.", "Reinstall the app before retrying.")};
    }
    if (label == "about") {
        return {"open About", "About window", "About window settings",
                advised_error(window_part_missing, "The About window did not open.", "Your work is unchanged.",
                              "Use Settings & help, or quit and reopen Porterly."),
                advised_error(window_part_missing, "The About window settings are missing from this installation.",
                              "Your work is unchanged.",
                              "Keep working in Porterly, and reinstall the app before retrying.")};
    }
    // Only here is a failed open categorised as an optional feature being unavailable. A missing
    // definition is window_part_missing for all three results.
    return {"open the meadow", "meadow window", "meadow window settings",
            advised_error(optional_feature_unavailable, "The meadow did not open.", "Your workspace is unchanged.",
                          "Keep working here and try again later."),
            advised_error(window_part_missing, "The meadow window settings are missing from this installation.",
                          "Your workspace and conversions are not affected.",
                          "Return to Porterly and reinstall the app before retrying.")};
}

}  // namespace porterly::desktop
