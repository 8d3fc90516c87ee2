// `--check-job <job folder>`: the state of one saved job as compact JSON on standard output.
// Every message goes to the error stream, so the exit status alone tells success from failure.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "desktop/records/record_layer.h"
#include "desktop/jobs/saved_job_check.h"
#include "shell/modes.h"
#include "core/text/utf8.h"

namespace porterly::shell {

namespace {

int fail_with(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 2;
}

}  // namespace

int run_check_job_mode(int argc, char** argv) {
    if (argc < 3) return fail_with("Missing saved-job directory");
    std::string path = argv[2];
    // Trailing separators name the same folder.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") return fail_with("Porterly cannot find where this job is saved. Your project is not changed");

    std::size_t slash = path.rfind('/');
    std::string id = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    if (slash != std::string::npos && parent.empty()) parent = "/";
    if (id.empty() || id == "." || id == ".." || !core::is_utf8(id))
        return fail_with("Porterly could not tell which saved conversion you chose");

    auto state = desktop::check_saved_job_folder(parent, id);
    if (!state) return fail_with(desktop::serialize_failure(state.error()));
    auto text = desktop::serialize_check_state(*state);
    if (!text) return fail_with("saved job state could not be written: " + text.error());
    *text += '\n';
    if (std::fwrite(text->data(), 1, text->size(), stdout) != text->size() || std::fflush(stdout) != 0)
        return fail_with(std::string("saved job state could not be written: ") + std::strerror(errno));
    return 0;
}

}  // namespace porterly::shell
