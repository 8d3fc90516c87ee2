#pragma once
// The files of the web interface, embedded in the executable from dist-ui/ when it is built.

#include <span>

#include "desktop/app/app_context.h"

namespace porterly::shell {

std::span<const desktop::EmbeddedFile> embedded_ui_files();

}  // namespace porterly::shell
