#include "shell/worker_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

#include "core/errors/cancellation.h"

namespace porterly::shell {

namespace {

std::atomic<bool> handler_installed{false};

sigset_t cancellation_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

std::expected<void, std::string> install_cancellation_handler() {
    if (handler_installed.exchange(true)) return std::unexpected(std::string("cancellation handler already installed"));
    sigset_t set = cancellation_signals();
    // Blocked signals stay pending until the waiting thread takes them, so nothing heavier than
    // setting a flag ever runs in signal context, and a signal never ends the process.
    if (int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
        return std::unexpected(std::string(std::strerror(error)));
    try {
        std::thread([set] {
            for (;;) {
                int signal_number = 0;
                if (sigwait(&set, &signal_number) == 0) core::raise_stop_flag();
            }
        }).detach();
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    return {};
}

}  // namespace porterly::shell
