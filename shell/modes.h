#pragma once
// The modes of the executable. Each returns the process's exit status.

namespace porterly::shell {

// Prints the conversions on offer as JSON; 0 when printed, 2 when the catalog cannot be described.
int run_catalog_mode();

// Chooses the mode from argument 1 and runs it.
int run_app_main(int argc, char** argv);

}  // namespace porterly::shell
