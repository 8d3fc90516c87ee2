#pragma once
// Asynchronous commands' blocking work on threads of their own, and their way back to the GTK
// main loop, where pages are answered.

#include "desktop/host/host_context.h"

namespace porterly::shell {

class GtkTasks : public desktop::TaskRunner {
public:
    void run_blocking(std::function<void()> work) override;
    void on_main(std::function<void()> step) override;
};

}  // namespace porterly::shell
