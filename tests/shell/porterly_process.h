#pragma once
// Runs the built executable in a child process with its two streams caught in files.

#include <string>
#include <vector>

namespace porterly::testing {

struct ProcessRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

ProcessRun run_porterly_process(const std::vector<std::string>& arguments);

}  // namespace porterly::testing
