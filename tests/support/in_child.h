#pragma once
// Runs a test body in a forked child, for code that raises process-wide state that is never
// cleared (the stop flag, the progress slot). The body returns an empty text when all is well,
// otherwise what went wrong; the parent gets that text back.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace porterly::testing {

inline std::string in_child(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        std::string result = body();
        std::size_t done = 0;
        while (done < result.size()) {
            ssize_t written = ::write(channel[1], result.data() + done, result.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended abnormally: " + result;
    return result;
}

}  // namespace porterly::testing
