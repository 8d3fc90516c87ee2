#pragma once
// The modes of the executable. Each returns the process's exit status.

namespace porterly::shell {

// Prints the conversions on offer as JSON; 0 when printed, 2 when the catalog cannot be described.
int run_catalog_mode();

// Prints the state of the saved job folder in argument 2 as JSON; 0 when printed, 2 when the
// folder is missing or unusable or its check fails.
int run_check_job_mode(int argc, char** argv);

// Runs the conversion job whose folder is argument 2; 0 once its reply is recorded (whatever
// the conversion's outcome), 2 when the job cannot be claimed or its reply not written.
int run_worker_mode(int argc, char** argv);

// The desktop with its windows; ends the process itself (0 after the event loop, 0 for a second
// copy, 1 when the window shell cannot start, 101 when the interface cannot be described).
[[noreturn]] int run_desktop_mode(int argc, char** argv);

// Chooses the mode from argument 1 and runs it.
int run_app_main(int argc, char** argv);

}  // namespace porterly::shell
