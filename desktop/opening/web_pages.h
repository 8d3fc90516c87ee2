#pragma once
// The maker's help, support and home pages, opened in the default browser.

#include <optional>
#include <string>

#include "desktop/jobs/advised_error.h"
#include "desktop/host/host_context.h"

namespace porterly::desktop {

inline constexpr std::string_view maker_site = "https://fernhollow.studio";

// 0 "help", 1 "support", 2 "website".
std::string external_page_address(int index);

// None when the browser was asked to open the page.
std::optional<HostFailure> open_external_page(const ProgramRunner& run, int index);

}  // namespace porterly::desktop
