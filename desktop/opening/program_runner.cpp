/*
 * Starts a program found on PATH with the current environment and blocks until it ends, answering
 * the raw wait status.
 */
#include "desktop/opening/program_runner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>


extern char** environ;

namespace porterly::desktop {

// The argv pointers borrow the strings of `arguments` for the duration of the spawn. The waitpid
// loop restarts on EINTR, so a signal cannot lose the child's status.
std::expected<int, int> run_and_wait(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::unexpected(EINVAL);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int started = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (started != 0) return std::unexpected(started);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return status;
}

}  // namespace porterly::desktop
