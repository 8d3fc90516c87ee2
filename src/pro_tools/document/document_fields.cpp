/*
 * Reads the constant-tempo and sample-rate blocks of an opened session and patches bytes of a
 * plain image in place. Each reader finds its block through unique_section and reads fields at
 * fixed payload offsets. The patch compares the bytes at an offset with what the caller expects
 * before it overwrites them. No state is kept between calls.
 */
#include "pro_tools/document/document_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace porterly::pro_tools {

namespace {

// Returns false when the text would run past the payload, so the label checks never read out of
// range on a short payload.
bool holds(ByteView payload, std::size_t offset, std::string_view text) {
    return offset + text.size() <= payload.size() && char_view(payload.subspan(offset, text.size())) == text;
}

}  // namespace

core::Result<ConstantTempo> read_constant_tempo(const SessionDocument& document) {
    const SessionSection section = TRY(unique_section(document.sections, content::constant_tempo));
    const ByteView payload = session_bytes_range(document.image, section);
    using namespace std::string_view_literals;
    // The payload must be exactly 93 bytes, with the three labels at offsets 0, 19 and 30. The
    // literals are string_views with their length, so the embedded zero bytes are compared too
    // instead of ending the text.
    const bool layout_ok = payload.size() == 93 && holds(payload, 0, "Tempo\x02\x00"sv) &&
                           holds(payload, 19, "Const\x01\x00"sv) && holds(payload, 30, "TMS\x01\x00"sv);
    if (!layout_ok) return std::unexpected(refuse_reading_session("tempo", "This tempo-map layout is not supported"));
    // The u32 at offset 11 must be 1 and the u32 at offset 35 must be 20. Any other value gets its
    // own refusal, separate from the layout one.
    if (TRY(decode_session_field(payload, 11, 4)) != 1 || TRY(decode_session_field(payload, 35, 4)) != 20) {
        return std::unexpected(
            refuse_reading_session("tempo", "Changing tempo or an unknown timestamp layout requires another profile"));
    }
    ConstantTempo tempo;
    tempo.origin = TRY(decode_session_field(payload, 49, 8));
    // The eight bytes are taken as the bit pattern of a double; for example the value
    // 0x405E000000000000 gives 120.0.
    tempo.tempo = std::bit_cast<double>(TRY(decode_session_field(payload, 59, 8)));
    tempo.ticks_per_quarter = static_cast<std::uint32_t>(TRY(decode_session_field(payload, 67, 4)));
    // Refuses infinite or NaN tempos, zero or negative tempos, and a zero tick count.
    if (!std::isfinite(tempo.tempo) || !(tempo.tempo > 0) || tempo.ticks_per_quarter == 0) {
        return std::unexpected(
            refuse_reading_session("tempo", "The tempo or timing grid is not one Porterly can use"));
    }
    return tempo;
}

core::Result<std::uint32_t> read_sample_rate(const SessionDocument& document) {
    const SessionSection section = TRY(unique_section(document.sections, content::sample_rate));
    return static_cast<std::uint32_t>(TRY(decode_session_field(session_bytes_range(document.image, section), 2, 4)));
}

core::Status patch_edit_range(Bytes& image, std::uint64_t offset, ByteView expected, ByteView replacement) {
    // The overflow check runs first, so offset + expected.size() cannot wrap in the range test
    // below.
    if (offset > std::numeric_limits<std::uint64_t>::max() - expected.size()) {
        return std::unexpected(refuse_session_offset(offset, "Edit range overflow"));
    }
    // The edit is refused if it touches the 20 header bytes, changes the length, runs past the
    // image, or finds bytes that no longer equal `expected`. Only when all of these pass is the
    // image written.
    const bool applies = offset >= session_header_size && expected.size() == replacement.size() &&
                         offset + expected.size() <= image.size() &&
                         std::equal(expected.begin(), expected.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    if (!applies) {
        return std::unexpected(
            refuse_session_offset(offset, "The requested edit no longer matches the preserved session"));
    }
    std::copy(replacement.begin(), replacement.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return core::ok();
}

}  // namespace porterly::pro_tools
