/*
 * Decides whether an audio file that has grown past its recorded byte length differs only by
 * chunks appended after that length, walking chunk headers with core::RiffWalker. For WAV, every
 * chunk that starts before the recorded length must also end by it, and "fmt " and "data" must be
 * among those chunks. Each chunk after that point must be a non-empty LGWV or ovvw chunk that
 * appears only once. For AIFF, the header must name the AIFF form, COMM must come before SSND, and
 * each chunk after the sound data must come from a fixed set. differs_only_by_trailing_chunks only
 * picks the check by the aiff flag.
 */
#include "logic/media/trailing_chunks.h"

#include <optional>
#include <set>
#include <string>

#include "core/media/riff_chunks.h"

namespace porterly::logic::media {

namespace {
// An odd-sized chunk is followed by one pad byte, so a 5-byte body ends one byte past body_end.
std::uint64_t padded_end(const core::RiffChunk& chunk) { return chunk.body_end() + (chunk.size % 2); }

bool wav_trailing(core::ByteSource& file, std::uint64_t recorded) {
    const std::uint64_t length = file.size();
    // A recorded length under 12 cannot hold the RIFF header, and one at or past the file length
    // means the file did not grow.
    if (recorded < 12 || recorded >= length) return false;
    core::RiffWalker walker(file, core::Endian::little, core::PadRule::always);
    bool format = false, data = false;
    std::set<std::string> trailing;
    while (true) {
        auto chunk = walker.next();
        // A failed read ends the check as false; an empty inner value marks the normal end of the
        // chunks.
        if (!chunk) return false;
        if (!*chunk) break;
        const core::RiffChunk& found = **chunk;
        if (found.offset < recorded) {
            // A chunk crossing the recorded length shows the old file did not end on a chunk
            // boundary.
            if (padded_end(found) > recorded) return false;
            format = format || found.id_text() == "fmt ";
            data = data || found.id_text() == "data";
            continue;
        }
        const std::string id(found.id_text());
        // A trailing chunk counts only after fmt and data were seen; insert returns false for a
        // repeated id, so two LGWV chunks refuse.
        if ((id != "LGWV" && id != "ovvw") || found.size == 0 || !format || !data || !trailing.insert(id).second)
            return false;
    }
    // Example: with a recorded length of 1000 and a file length of 1500, where data ends at 1000
    // and LGWV runs from 1000 to 1500, the walk ends at 1500 with one trailing chunk, so the
    // result is true.
    return walker.offset() == length && !trailing.empty();
}

bool aiff_trailing(core::ByteSource& file, std::uint64_t recorded) {
    static const std::set<std::string, std::less<>> after_sound = {"ANNO", "AUTH", "COMT", "ID3 ", "LGWV",
                                                                   "MARK", "NAME", "ResU", "iXML"};
    const std::uint64_t length = file.size();
    auto header = file.read(0, 12);
    // Bytes 8 to 11 hold the form type; a file whose header cannot be read is refused.
    if (!header || core::as_text(header->subspan(8, 4)) != "AIFF") return false;
    core::RiffWalker walker(file, core::Endian::big, core::PadRule::always);
    bool common = false;
    std::optional<std::uint64_t> sound_end;
    while (true) {
        auto chunk = walker.next();
        if (!chunk) return false;
        if (!*chunk) break;
        const core::RiffChunk& found = **chunk;
        // Once SSND has been seen, every later chunk must be one of after_sound, whatever the
        // recorded length.
        if (sound_end) {
            if (!after_sound.contains(found.id_text())) return false;
        } else if (found.id_text() == "SSND") {
            if (!common) return false;
            sound_end = padded_end(found);
        } else {
            common = common || found.id_text() == "COMM";
        }
    }
    // Only a file that grew by its trailing chunks qualifies, never one shorter than recorded.
    return walker.offset() == length && sound_end && recorded >= *sound_end && recorded < length &&
           length - recorded <= length - *sound_end;
}
}  // namespace

bool differs_only_by_trailing_chunks(core::ByteSource& file, bool aiff, std::uint64_t recorded_bytes) {
    return aiff ? aiff_trailing(file, recorded_bytes) : wav_trailing(file, recorded_bytes);
}

}  // namespace porterly::logic::media
