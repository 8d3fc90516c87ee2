/*
 * Decodes one session image into its strict MIDI, comp and lenient MIDI reads, all from one opened
 * document. SessionReadings keeps the most recent decode and returns it again only for the same
 * path and the same SHA-256.
 */
#include "pro_tools/source/session_reading.h"

#include "core/bytes/sha256.h"
#include "core/errors/cancellation.h"
#include "core/files/bounded_read.h"
#include "pro_tools/comp/comp_reader.h"

namespace porterly::pro_tools {

SessionReading decode_session(ByteView file, std::string revision) {
    SessionReading reading;
    reading.revision = std::move(revision);
    reading.document = open_session_document(file);
    // A failed open copies the same problem into all three reads.
    if (!reading.document) {
        reading.notes_only = std::unexpected(reading.document.error());
        reading.comp = std::unexpected(reading.document.error());
        reading.midi = std::unexpected(reading.document.error());
        return reading;
    }
    reading.notes_only = read_pro_tools_midi(*reading.document, file, false);
    reading.comp = read_pro_tools_comp(*reading.document, file);
    reading.midi = read_pro_tools_midi(*reading.document, file, true);
    return reading;
}

core::Result<std::shared_ptr<const SessionReading>> SessionReadings::load(const std::filesystem::path& path,
                                                                          std::string_view operation,
                                                                          std::string_view advice) const {
    TRY(core::check_cancelled());
    // The file is read and hashed on every call before the lock is taken; only the cache check and
    // the decode are serialized.
    const std::string bytes = TRY(core::read_bounded_file(path, operation, advice));
    const std::string revision = core::sha256_hex(bytes);
    std::lock_guard lock(mutex_);
    // The cache has one entry, so a different path or revision replaces it.
    if (last_ && path_ == path && last_->revision == revision) return last_;
    last_ = std::make_shared<const SessionReading>(decode_session(byte_view(bytes), revision));
    path_ = path;
    return last_;
}

}  // namespace porterly::pro_tools
