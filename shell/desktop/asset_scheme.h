#pragma once
// The application's asset scheme, porterly://app/<path>, answered from the embedded files with
// the pages' content security policy; registered secure and CORS-enabled.

#include <webkit2/webkit2.h>

#include "desktop/app/app_context.h"

namespace porterly::shell {

void register_asset_scheme(WebKitWebContext* web_context, const desktop::AppContext& context);

}  // namespace porterly::shell
