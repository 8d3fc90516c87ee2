#pragma once
// The two template sessions the writer edits, as stored files. They are generated at build time
// from the description in tools/pro_tools_templates and embedded in the program.

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

// One empty MIDI track.
ByteView track_template_file();
// The same track holding one region, the source of the region records.
ByteView region_template_file();

}  // namespace porterly::pro_tools
