#pragma once
// The list of audio files a session refers to. Accepted in one shape only: every file lies
// directly in the session's "Audio Files" folder and is a WAV file (or carries no type code).

#include <string>
#include <vector>

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

// The file names in catalog order; a clip's audio file index is a position in this list.
core::Result<std::vector<std::string>> read_audio_catalog(const SessionDocument& document);

}  // namespace porterly::pro_tools
