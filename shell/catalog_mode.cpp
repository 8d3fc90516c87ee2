// `--catalog`: the conversions on offer, as JSON on standard output. Every message goes to the
// error stream, so a caller can trust the exit status and parse standard output as it is.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/text/json.h"
#include "desktop/catalog/catalog_view.h"
#include "shell/modes.h"

namespace porterly::shell {

namespace {

void print_line(std::FILE* stream, const std::string& line) {
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
}

int serialization_failed(const std::string& reason) {
    print_line(stderr, "catalog serialization failed: " + reason);
    print_line(stderr, desktop::advice_one_line(desktop::advised_error(
                           desktop::ErrorCategory::catalog_unavailable,
                           "Porterly could not describe its available conversions.", "Nothing was changed.",
                           "Quit and reopen Porterly; if it happens again, reinstall the app.")));
    return 2;
}

}  // namespace

int run_catalog_mode() {
    auto view = desktop::build_catalog_view();
    if (!view) {
        print_line(stderr, desktop::advice_one_line(view.error().advice));
        return 2;
    }
    std::string text;
    try {
        text = core::dump_json_pretty(desktop::write_catalog_view_json(*view));
    } catch (const std::exception& error) {
        return serialization_failed(error.what());
    }
    // A catalog that did not reach its reader (a closed pipe, a full disk) is not a success.
    text += '\n';
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return serialization_failed(std::strerror(errno));
    return 0;
}

}  // namespace porterly::shell
