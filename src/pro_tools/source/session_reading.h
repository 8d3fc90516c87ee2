#pragma once
// One session file decoded once for all the source operations of a conversion. Every operation
// still reads the file and compares its SHA-256 with the decoded one, so a session that changed
// between operations is decoded afresh, never mixed with an older reading.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/comp/comp_records.h"
#include "pro_tools/document/session_file.h"
#include "pro_tools/midi/midi_reader.h"

namespace porterly::pro_tools {

struct SessionReading {
    std::string revision;  // SHA-256 of the file as read
    core::Result<SessionDocument> document;
    core::Result<ProToolsMidi> notes_only;  // the strict MIDI read
    core::Result<core::CompInventory> comp;
    core::Result<ProToolsMidi> midi;  // the lenient MIDI read
};

// The whole decode of one file's bytes, whose SHA-256 is `revision`.
SessionReading decode_session(ByteView file, std::string revision);

class SessionReadings {
public:
    // The reading of the file at `path`, read with the core's bounded read under the caller's
    // operation and advice (its problem is returned as it is).
    core::Result<std::shared_ptr<const SessionReading>> load(const std::filesystem::path& path,
                                                             std::string_view operation, std::string_view advice) const;

private:
    mutable std::mutex mutex_;
    mutable std::filesystem::path path_;
    mutable std::shared_ptr<const SessionReading> last_;
};

}  // namespace porterly::pro_tools
