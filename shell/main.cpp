#include <string_view>

#include "shell/modes.h"

namespace porterly::shell {

int run_app_main(int argc, char** argv) {
    // Only argument 1 chooses the mode, compared byte for byte; anything else opens the desktop.
    std::string_view mode = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (mode == "--catalog") return run_catalog_mode();
    if (mode == "--check-job") return run_check_job_mode(argc, argv);
    if (mode == "--worker") return run_worker_mode(argc, argv);
    return run_desktop_mode(argc, argv);
}

}  // namespace porterly::shell

int main(int argc, char** argv) { return porterly::shell::run_app_main(argc, argv); }
