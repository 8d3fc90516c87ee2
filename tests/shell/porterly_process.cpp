/*
 * Starts the built executable in a forked child whose standard output and error go to two files in
 * a temporary folder, waits for it, then reads both files back into the result.
 */
#include "porterly_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace porterly::testing {

ProcessRun run_porterly_process(const std::vector<std::string>& arguments) {
    TempDir dir;
    auto out_path = (dir / "out").string();
    auto err_path = (dir / "err").string();
    std::vector<std::string> words{PORTERLY_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // If either file cannot be opened or redirected, or the exec fails, the child ends with
        // 127, which the parent sees as an ordinary exit status.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(127);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ProcessRun run;
    int wait_status = 0;
    if (child > 0 && ::waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
        run.status = WEXITSTATUS(wait_status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

}  // namespace porterly::testing
