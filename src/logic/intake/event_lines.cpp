/*
 * Turns one region's "EvSq" body of 16-byte event lines into its notes, controller points and the
 * type words of other events. Each head line is followed by zero or more continuation lines, and
 * the inner loop gathers them. A continuation marked 0x89 carries the note's duration, and any
 * other marker is kept as a continuation type. Positions are read through the document's
 * PositionEncoding and made relative to the sequence start. The body must end with a type 0xF1
 * line, and that line must be the last one.
 */
#include "logic/intake/intake_refusals.h"
#include "logic/intake/intake_steps.h"

namespace porterly::logic::intake {

namespace {
// The little-endian word in the first two bytes of a line.
std::uint16_t type_word(Bytes line) { return static_cast<std::uint16_t>(line[0] | line[1] << 8); }
}  // namespace

core::Status read_event_lines(const IntakeDocument& document, const ProjectDataChunk& events,
                              std::uint64_t sequence_number, std::uint64_t sequence_offset, LogicMidiRegion& region) {
    // Every refusal from this step uses the sequence number as its item.
    auto refuse = [&](std::string_view message) { return std::unexpected(refuse_intake(sequence_number, message)); };
    const PositionEncoding& encoding = document.encoding;
    Bytes body = events.body;
    if (body.size() % event_line_size != 0) return refuse("Truncated MIDI event lines");
    const std::size_t lines = body.size() / event_line_size;
    auto line_at = [&](std::size_t index) { return body.subspan(index * event_line_size, event_line_size); };

    bool ended = false;
    for (std::size_t i = 0; i < lines;) {
        Bytes head = line_at(i);
        // A continuation reached here has no head, because the inner loop consumes every
        // continuation that follows a head.
        if (is_continuation_line(head)) return refuse("MIDI continuation has no event head");
        const std::uint16_t type = type_word(head);
        if (type == 0xF1) {
            // The 0xF1 line must be the last line; anything after it is refused.
            if (i + 1 != lines) return refuse("MIDI data after sequence end");
            ended = true;
            break;
        }
        // i moves past the head, so the inner loop starts on this head's continuations.
        const std::size_t head_index = i++;
        std::optional<std::uint64_t> duration;
        std::uint64_t duration_offset = 0;
        std::vector<std::uint8_t> continuation_types;
        for (; i < lines && is_continuation_line(line_at(i)); ++i) {
            Bytes line = line_at(i);
            if (line[7] != 0x89) {
                continuation_types.push_back(line[7]);
                continue;
            }
            // A second 0x89 line under the same head is refused, not allowed to overwrite the
            // first.
            if (duration) return refuse("Duplicate note duration line");
            duration = TRY(encoding.field(line, 12));
            // File offset of the duration bytes: the chunk body's offset, plus the line's offset
            // in the body, plus where field 12 starts in this encoding.
            duration_offset = events.body_offset + i * event_line_size + encoding.field_start(12);
        }
        std::uint64_t stored = TRY(encoding.field(head, 4));
        // Modulo 2^64: a line stored before its sequence's start gets a negative position.
        auto position = static_cast<std::int64_t>(stored - encoding.tempo_origin() - sequence_offset);
        const std::uint8_t status = head[0];
        // Channels are 1-based: status 0x93 gives channel 4.
        const auto channel = static_cast<std::uint8_t>((status & 0x0F) + 1);
        // A status with high nibble 0x9 is a note head; it needs a duration line, a velocity of 1
        // to 127, a non-zero duration and a pitch below 128.
        if (status >> 4 == 0x9) {
            if (!duration) return refuse("Note duration missing");
            const std::uint8_t velocity = head[11], pitch = head[12];
            if (velocity < 1 || velocity > 127 || *duration == 0 || pitch >= 128)
                return refuse("Invalid note pitch/velocity/duration");
            region.notes.push_back({std::move(continuation_types), position, *duration,
                                    events.body_offset + head_index * event_line_size, duration_offset, channel, pitch,
                                    velocity});
        } else if (status >> 4 == 0xB && (head[1] == 0x00 || head[1] == 0x20 || head[1] == 0x40 || head[1] == 0x60) &&
                   head[11] < 128 && head[12] < 128) {
            // Byte 12 becomes the controller number and byte 11 its value; only byte-1 values
            // 0x00, 0x20, 0x40 or 0x60 with both bytes below 128 qualify.
            region.controllers.push_back({position, channel, head[12], head[11]});
        } else {
            // Any other head is kept only as its type word, including a 0xB head that fails the
            // controller checks.
            region.other_event_types.push_back(type);
        }
    }
    // A body with no 0xF1 line is refused, and so is an empty body, since its loop never runs.
    if (!ended) return refuse("MIDI sequence end marker missing");
    return core::ok();
}

}  // namespace porterly::logic::intake
