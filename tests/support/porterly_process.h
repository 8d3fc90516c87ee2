/*
 * Starts the executable with fork and execv, with its standard output and error redirected to
 * files in a private temp folder, then reports the exit status and both streams' text. The
 * constructor starts the child. running polls without blocking and wait blocks, each reaping the
 * child at most once, and wait then reads both files. If the object is destroyed before the child
 * is reaped, the destructor kills it and reaps it.
 */
#pragma once
// Runs the built executable in a child process, its two streams caught in files. Only for test
// targets that define PORTERLY_EXECUTABLE.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::testing {

struct ProcessRun {
    int status = -1;  // the exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

class PorterlyProcess {
public:
    // `arguments` follow the program path.
    explicit PorterlyProcess(std::vector<std::string> arguments) {
        // argv points into words, so words must outlive the execv call; both live in the
        // constructor's frame across the fork.
        std::vector<std::string> words{PORTERLY_EXECUTABLE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // The paths are built before fork, so the child only opens files and calls dup2 and execv.
        auto out_path = (streams_ / "out").string();
        auto err_path = (streams_ / "err").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Exit status 127 marks a child that could not redirect its streams or start the
            // executable; the parent sees it as an ordinary exit.
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(127);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~PorterlyProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PorterlyProcess(const PorterlyProcess&) = delete;
    PorterlyProcess& operator=(const PorterlyProcess&) = delete;

    pid_t pid() const { return pid_; }

    // True while the process has not ended; reaps it once it has.
    bool running() {
        if (waited_ || pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            record(status);
            return false;
        }
        return true;
    }

    ProcessRun wait() {
        if (!waited_ && pid_ > 0) {
            int status = 0;
            // If waitpid fails, the status stays -1.
            if (::waitpid(pid_, &status, 0) == pid_) record(status);
        }
        waited_ = true;
        run_.out = read_file(streams_ / "out");
        run_.err = read_file(streams_ / "err");
        return run_;
    }

private:
    void record(int status) {
        waited_ = true;
        run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir streams_;
    pid_t pid_ = -1;
    bool waited_ = false;
    ProcessRun run_;
};

// The temporary object is waited on before it is destroyed, so its destructor finds the child
// reaped and sends no signal.
inline ProcessRun run_porterly_process(std::vector<std::string> arguments) {
    return PorterlyProcess(std::move(arguments)).wait();
}

inline ProcessRun run_worker(const std::filesystem::path& job) { return run_porterly_process({"--worker", job.string()}); }

}  // namespace porterly::testing
