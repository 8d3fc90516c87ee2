#pragma once
// Running an outside program (the opener, kill) and waiting for it.

#include <expected>
#include <string>
#include <vector>

namespace porterly::desktop {

// arguments[0] is the program, looked up on PATH; the wait status, or the errno of a failed start.
std::expected<int, int> run_and_wait(const std::vector<std::string>& arguments);

}  // namespace porterly::desktop
