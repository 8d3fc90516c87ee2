/*
 * Builds the address of one of the maker's pages and asks xdg-open, through the given runner, to
 * open it. A failed start or an unclean exit becomes a HostFailure with the address as its item.
 */
#include "desktop/opening/web_pages.h"

#include <sys/wait.h>

#include "core/errors/problem.h"
#include "desktop/jobs/running_job.h"

namespace porterly::desktop {

std::string external_page_address(int index) {
    static constexpr std::string_view paths[] = {"/help", "/support", "/"};
    // Any index outside 0 to 2 falls back to the root path; for example, 7 and -1 both give the
    // site root.
    return std::string(maker_site) + std::string(paths[index < 0 || index > 2 ? 2 : index]);
}

std::optional<HostFailure> open_external_page(const ProgramRunner& run, int index) {
    std::string address = external_page_address(index);
    auto status = run({"xdg-open", address});
    std::optional<std::string> detail;
    if (!status) {
        detail = core::IoError::from_errno(status.error()).display();
    } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        detail = "the launcher exited with " + wait_status_text(*status);
    }
    // Success means only that the launcher started and exited with status 0.
    if (!detail) return std::nullopt;
    return HostFailure{address,
                       advised_error_with_next(ErrorCategory::open_failed, "Your browser did not open the page.",
                                               "Porterly and your projects are unchanged.",
                                               "Open " + address +
                                                   " in your browser yourself, or check that a default browser is set."),
                       detail, "open link"};
}

}  // namespace porterly::desktop
