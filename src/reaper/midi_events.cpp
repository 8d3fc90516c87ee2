/*
 * Writes MIDI event lines into a REAPER project text that is being built, and holds that text to
 * the shared size limit. write_reaper_midi_events turns an absolute tick into a delta from the
 * caller's last_tick. While the delta is larger than one line can carry, it writes timing filler
 * blocks, and then it writes the event line. check_project_text_size applies the same limit for
 * other writers. Both refuse through text_limit_problem, which names what filled the text. The
 * caller owns last_tick and must hand in ticks in order.
 */
#include "reaper/midi_events.h"

#include <charconv>

#include "core/errors/cancellation.h"
#include "reaper/midi_source.h"

namespace porterly::reaper {

namespace {

// Lowercase digits, so each byte comes out as two lowercase hex characters.
constexpr char hex_digits[] = "0123456789abcdef";

void append_decimal(std::string& text, std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

void append_event_line(std::string& text, std::uint64_t delta, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2) {
    // Built whole on the stack and appended once: these lines are most of a large project.
    char line[48] = "        E ";
    // The delta starts after the ten-character prefix and may use up to 22 characters. The three
    // bytes and the newline need ten more, which is at most 42 of the 48.
    char* at = std::to_chars(line + 10, line + 32, delta).ptr;
    for (std::uint8_t byte : {status, data1, data2}) {
        *at++ = ' ';
        *at++ = hex_digits[byte >> 4];
        *at++ = hex_digits[byte & 0x0f];
    }
    *at++ = '\n';
    text.append(line, at);
}

// A text event that only moves the time on; the MIDI source reader admits exactly this block.
void append_timing_filler(std::string& text, std::uint64_t delta) {
    text.append("        <X ");
    append_decimal(text, delta);
    text.append(" 0 0 0 1 ");
    text.append(timing_marker_text);
    text.append("\n          ");
    text.append(timing_marker_payload);
    text.append("\n        >\n");
}

// For notes the advice speaks of tracks. Any other kind is named in the advice, so "markers" gives
// "Convert it with fewer markers, or in shorter parts".
core::Problem text_limit_problem(std::string_view what, std::size_t size) {
    std::string advice = what == "notes" ? "Convert it with fewer tracks, or in shorter parts"
                                         : "Convert it with fewer " + std::string(what) + ", or in shorter parts";
    core::Problem problem = core::refuse("write REAPER project", what,
                                         "This session has more " + std::string(what) +
                                             " than Porterly can put in one REAPER project. "
                                             "Nothing was written, and your source is unchanged",
                                         advice);
    return core::with_detail(std::move(problem),
                             "The project text reached " + std::to_string(size) + " bytes, the shared limit");
}

}  // namespace

core::Status check_project_text_size(const std::string& text, std::string_view what) {
    if (text.size() > project_text_limit) return std::unexpected(text_limit_problem(what, text.size()));
    return {};
}

core::Status write_reaper_midi_events(std::string& text, std::uint64_t& last_tick, std::uint64_t tick,
                                      std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                      std::size_t text_before) {
    // A delta cannot be negative, so an event before the last one is refused before the text or
    // last_tick is touched.
    if (tick < last_tick) return std::unexpected(refuse_read_reaper_midi("event time", "MIDI events are not time-ordered"));
    std::uint64_t delta = tick - last_tick;
    while (true) {
        TRY(core::check_cancelled());
        // The check counts text_before as well, so the limit applies to the whole project. It runs
        // before each append, which means the line that crosses the limit is still written, and
        // the next call refuses.
        if (text_before + text.size() > project_text_limit)
            return std::unexpected(text_limit_problem("notes", text_before + text.size()));
        // Example: a delta of 5,000,000,000 writes two fillers of 2,147,483,647 each, and the
        // event line carries the remaining 705,032,706.
        if (delta <= largest_line_delta) {
            append_event_line(text, delta, status, data1, data2);
            break;
        }
        append_timing_filler(text, largest_line_delta);
        delta -= largest_line_delta;
    }
    // last_tick moves only once the line is in, so a refusal leaves it at the previous event.
    last_tick = tick;
    return {};
}

}  // namespace porterly::reaper
