#include "shell/desktop/gtk_tasks.h"

#include <glib.h>

#include <system_error>
#include <thread>

namespace porterly::shell {

void GtkTasks::run_blocking(std::function<void()> work) {
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        // No thread to spare: do the work here rather than leave the page without an answer.
        work();
    }
}

void GtkTasks::on_main(std::function<void()> step) {
    auto* owned = new std::function<void()>(std::move(step));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace porterly::shell
