#pragma once
// Writes a Live tree as one line of XML text, the way sets are written back: declaration, no
// indentation, attributes in name order, " />" for empty elements, CDATA kept.

#include <string>

#include "core/errors/result.h"
#include "live/container/live_document.h"

namespace porterly::live {

core::Result<std::string> serialize_live_xml(Element root);

}  // namespace porterly::live
