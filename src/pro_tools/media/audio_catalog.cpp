/*
 * Reads the ordered audio file names of a session from its audio catalog section.
 * read_audio_catalog checks that the catalog's declared u32 count equals its number of file
 * identity children, and that each identity is nonzero and distinct. It then selects the one
 * folder-record child that lists an "Audio Files" folder. Walking that payload, it takes one file
 * record per declared file. It allows only "Audio Files" folder records with a zero suffix between
 * them, and it checks each file name and its four-byte type code. Names that differ only by ASCII
 * case are refused as duplicates.
 */
#include "pro_tools/media/audio_catalog.h"

#include <algorithm>
#include <set>

#include "core/files/portable_paths.h"
#include "core/text/small_ops.h"
#include "pro_tools/document/child_blocks.h"
#include "pro_tools/document/document_fields.h"

namespace porterly::pro_tools {

namespace {

constexpr std::string_view media_item = "media";
constexpr std::string_view audio_files = "Audio Files";
// Kind byte at the start of each record.
constexpr std::uint8_t folder_record = 1;
constexpr std::uint8_t file_record = 2;

core::Problem refuse_media(std::string_view message) { return refuse_reading_session(media_item, message); }

// A record's name: u32 length at +5, bytes at +9; nothing when it runs past the payload.
std::optional<ByteView> record_name(ByteView payload, std::uint64_t position) {
    // The +9 bound covers the kind byte, the four bytes at +1 and the length field at +5, so the
    // decode below stays inside the payload.
    if (position + 9 > payload.size()) return std::nullopt;
    const std::uint64_t length = *decode_session_field(payload, position + 5, 4);
    if (length > payload.size() - position - 9) return std::nullopt;
    return payload.subspan(position + 9, length);
}

// Whether the folder and file records from payload offset 4 on include the "Audio Files"
// folder. Pro Tools may list other folders (and their files) before it.
bool lists_audio_files_folder(ByteView payload) {
    // Records start at offset 4, and each spans 9 + name length + 4 bytes; an "Audio Files" folder
    // record is 24 bytes. An unknown kind byte or a truncated name ends the scan with false.
    std::uint64_t position = 4;
    while (position < payload.size()) {
        const std::uint8_t kind = payload[position];
        if (kind != folder_record && kind != file_record) return false;
        const auto name = record_name(payload, position);
        if (!name) return false;
        if (kind == folder_record && char_view(*name) == audio_files) return true;
        position += 9 + name->size() + 4;
    }
    return false;
}

bool starts_with_audio_files_folder(ByteView payload) {
    // 24 bytes cover the 4-byte header plus a folder record up to the end of its 11-byte name at
    // offset 23.
    return payload.size() >= 24 && payload[4] == folder_record &&
           *decode_session_field(payload, 9, 4) == audio_files.size() &&
           char_view(payload.subspan(13, audio_files.size())) == audio_files;
}

}  // namespace

core::Result<std::vector<std::string>> read_audio_catalog(const SessionDocument& document) {
    const SessionSection catalog = TRY(unique_section(document.sections, content::audio_catalog));
    const auto identities = TRY(collect_child_blocks(document.image, catalog, 4, content::file_identity));
    // The declared count is the first u32 of the catalog payload. It also bounds the file-record
    // walk below.
    const std::uint64_t declared = TRY(decode_session_field(document.image, catalog.payload_start, 4));
    if (identities.size() != declared) {
        return std::unexpected(refuse_media("The audio file count does not match its catalog"));
    }
    std::set<std::uint64_t> seen_identities;
    for (const SessionSection& identity : identities) {
        const std::uint64_t value = TRY(decode_session_field(session_bytes_range(document.image, identity), 0, 4));
        // A repeated identity fails the set insert and is refused like a zero one.
        if (value == 0 || !seen_identities.insert(value).second) {
            return std::unexpected(refuse_media("Audio catalog contains an empty or repeated file identity"));
        }
    }

    std::vector<ByteView> folders;
    for (const SessionSection& folder :
         TRY(collect_child_blocks(document.image, catalog, 4, content::folder_record))) {
        const ByteView payload = session_bytes_range(document.image, folder);
        if (lists_audio_files_folder(payload)) folders.push_back(payload);
    }
    // Exactly one folder block may list Audio Files; none means no audio, and several are
    // ambiguous.
    if (folders.empty()) {
        return std::unexpected(refuse_media("This session has no audio, so there is nothing to convert as audio"));
    }
    if (folders.size() > 1) {
        return std::unexpected(refuse_media(
            "This session's audio list is ambiguous, so Porterly cannot tell which files belong to it"));
    }
    const ByteView payload = folders.front();

    // Past the leading "Audio Files" folder record (its 4 suffix bytes are not read); when
    // another folder comes first, the entry walk below meets it and refuses it.
    std::uint64_t position = starts_with_audio_files_folder(payload) ? 13 + audio_files.size() + 4 : 4;
    // The walk starts at 28 (13 + 11 + 4) when the payload opens with the Audio Files folder,
    // otherwise at 4.
    std::vector<std::string> names;
    std::set<std::string> folded_names;
    // Each pass takes an optional folder record and then exactly one file record. Bytes after the
    // last declared file are not examined.
    for (std::uint64_t i = 0; i < declared; ++i) {
        if (position < payload.size() && payload[position] == folder_record) {
            const auto folder = record_name(payload, position);
            if (!folder || char_view(*folder) != audio_files) {
                return std::unexpected(refuse_media(
                    "A media catalog folder is not Audio Files; collect its referenced audio before converting"));
            }
            // Later folder records must carry a zero suffix, unlike the leading one whose suffix
            // is skipped unread.
            const std::uint64_t suffix = position + 9 + folder->size();
            if (suffix + 4 > payload.size() || TRY(decode_session_field(payload, suffix, 4)) != 0) {
                return std::unexpected(refuse_media("Media folder record has an unsupported suffix"));
            }
            position = suffix + 4;
        }
        if (position >= payload.size() || payload[position] != file_record) {
            return std::unexpected(refuse_media("Audio catalog has a missing or unsupported file record"));
        }
        // The u32 at +1 must be smaller than the payload size. It is checked but not otherwise
        // used.
        if (position + 5 > payload.size() || TRY(decode_session_field(payload, position + 1, 4)) >= payload.size()) {
            return std::unexpected(refuse_media("Filename is truncated"));
        }
        const auto name_bytes = record_name(payload, position);
        // Requires the name and the four type-code bytes after it to lie inside the payload.
        if (!name_bytes || position + 9 + name_bytes->size() + 4 > payload.size()) {
            return std::unexpected(refuse_media("Filename is truncated"));
        }
        if (!is_utf8(*name_bytes)) return std::unexpected(refuse_media("Filename is not UTF-8"));
        std::string name(char_view(*name_bytes));
        TRY(core::validate_relative_path(name));
        // Beyond the relative-path check, a slash or control character is refused, so each name is
        // one file directly in Audio Files.
        if (name.find('/') != std::string::npos || has_control_characters(name)) {
            return std::unexpected(refuse_reading_session(name, "Audio filename must name one file in Audio Files"));
        }
        // The four bytes after the name. One specific value gets its own refusal with export
        // advice; otherwise only the two values below are accepted.
        const std::string_view code = char_view(payload.subspan(position + 9 + name_bytes->size(), 4));
        using namespace std::string_view_literals;
        if (code == "fFXM") {
            return std::unexpected(refuse_reading_session(
                name, "This session's audio is in MXF files, which Porterly cannot read yet. Export the audio as WAV "
                      "files in Pro Tools, then convert that copy"));
        }
        if (code != "EVAW" && code != "\0\0\0\0"sv) {
            return std::unexpected(refuse_reading_session(name, "Audio catalog suffix is not supported"));
        }
        // Duplicates are found after lower_ascii, so "Kick.wav" and "kick.WAV" collide.
        if (!folded_names.insert(core::lower_ascii(name)).second) {
            return std::unexpected(refuse_reading_session(name, "Duplicate audio filenames cannot be resolved safely"));
        }
        // Skips the kind byte, the two u32 fields, the name and the type code.
        position += 9 + name_bytes->size() + 4;
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace porterly::pro_tools
