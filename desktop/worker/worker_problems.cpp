/*
 * Builds the two refusals the worker raises itself, each through core::refuse with the step that
 * stopped, the name it stopped on, what went wrong and what the user can do next.
 */
#include "desktop/worker/worker_problems.h"

namespace porterly::desktop {

core::Problem unreadable_source_kind(std::string_view from) {
    return core::refuse("convert session", from, "Porterly cannot read this kind of session yet",
                        "Choose a session saved by a supported program");
}

core::Problem route_not_available(std::string_view kind) {
    return core::refuse("start conversion", kind, "This conversion is not available yet in this version of Porterly",
                        "Nothing was changed. Choose another conversion, or update Porterly and try again");
}

}  // namespace porterly::desktop
