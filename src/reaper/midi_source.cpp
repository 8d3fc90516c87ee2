/*
 * Parses the body of a REAPER MIDI source chunk, line by line, into notes, controller changes,
 * timing markers and counts of what was left out. MidiSourceParser keeps a running tick, the state
 * of an open X block, and queues of unclosed note-ons per channel and pitch. Each line adds its
 * delta to the tick before it acts, and a note-off pairs with the oldest open note-on. The profile
 * sets how strict the parse is: notes_only refuses controllers and markers, full admits them, and
 * loose also counts or skips what it cannot carry instead of refusing. read_line takes every line
 * in order, then finish runs once.
 */
#include "reaper/midi_source.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "reaper/project_text.h"

namespace porterly::reaper {

namespace {

// The operation name every refusal here carries, whichever advice goes with it.
constexpr std::string_view midi_operation = "read REAPER MIDI";
constexpr std::string_view midi_advice =
    "Keep the edited project and original handoff. Restore the affected MIDI source from the handoff, then retry; "
    "no return was created";

constexpr std::string_view loose_advice =
    "Your project is unchanged. Open it in REAPER, check the MIDI item this names and save it again, then retry";

constexpr std::string_view unknown_property = "Unknown MIDI source property cannot be discarded";
constexpr std::string_view non_note_edit = "Non-note MIDI edits are not admitted";
constexpr std::string_view timing_changed = "The MIDI timing was changed. Restore the original MIDI before returning";

// Editor settings REAPER keeps in every source; they carry no music. KEYSNAP and TRACKSEL are
// saved by REAPER itself, so without them no real project with MIDI could be read.
constexpr std::array<std::string_view, 11> editor_keys = {
    "CCINTERP", "CHASE_CC_TAKEOFFS", "POOLEDEVTS", "GUID",    "SRCCOLOR", "EVTFILTER",
    "CFGEDITVIEW", "CFGEDIT",         "VELLANE",    "KEYSNAP", "TRACKSEL",
};

// Reads an unsigned number of the given base whole; the error texts are those of a number parse.
template <class Number>
std::expected<Number, std::string_view> read_number(std::string_view text, int base) {
    // A single leading plus is dropped, so "+12" reads as 12. "++1", "+-1" and a lone "+" keep
    // their sign, and from_chars then rejects them as invalid digits.
    if (text.size() >= 2 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    Number value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Out of range gets its own text: "100" in hex does not fit a byte.
    if (error == std::errc::result_out_of_range) return std::unexpected("number too large to fit in target type");
    // Trailing characters are refused: "12a" in base 10 stops at "a" and is not read as 12.
    if (error != std::errc{} || end != text.data() + text.size()) return std::unexpected("invalid digit found in string");
    return value;
}

struct OpenNote {
    std::uint64_t start = 0;
    std::uint8_t velocity = 0;
};

// Note-ons not yet closed for one channel and pitch, oldest first.
struct OpenQueue {
    std::vector<OpenNote> entries;
    // Index of the oldest entry not yet popped; the entries before it are spent.
    std::size_t head = 0;

    bool empty() const { return head == entries.size(); }
    void push(OpenNote note) { entries.push_back(note); }
    // Takes from the front in constant time. When the last entry is taken, the vector is cleared
    // and head reset, so a pitch played again and again without overlap does not keep growing it.
    OpenNote pop() {
        OpenNote front = entries[head++];
        if (head == entries.size()) {
            entries.clear();
            head = 0;
        }
        return front;
    }
};

// notes_only takes only notes; full adds controllers, stacked same-pitch notes and the timing
// marker; loose adds counting and skipping on top of full.
enum class MidiProfile { notes_only, full, loose };

class MidiSourceParser {
public:
    // full_ is also true for loose, so loose admits everything full does.
    explicit MidiSourceParser(MidiProfile profile) : full_(profile != MidiProfile::notes_only), loose_(profile == MidiProfile::loose) {}

    core::Status read_line(std::string_view line) {
        std::string_view trimmed = trim_white_space(line);
        // Inside a skipped chunk, every line is ignored up to and including a line that is only
        // ">".
        if (skipped_block_open_) {
            if (trimmed == ">") skipped_block_open_ = false;
            return core::ok();
        }
        // An open timing-marker block takes its payload and its closer before any other key is
        // looked at.
        if (x_block_open_) return read_x_block_line(trimmed);
        split_into_tokens(trimmed, tokens_);
        std::string_view key = tokens_.empty() ? std::string_view{} : tokens_.front();
        if (key == "<X" || key == "<x") {
            // In loose reading only X blocks other than the marker are skipped. The marker itself
            // goes through the strict check, so a changed marker is still refused.
            if (loose_ && !is_timing_marker()) return skip_x_block(trimmed);
            return open_x_block(trimmed);
        }
        if (key == "HASDATA") return read_header(trimmed);
        if (key == "E" || key == "e") return read_event(trimmed);
        if (loose_ && (key == "Em" || key == "em")) return read_muted_event(trimmed);
        if (loose_ && (key == "X" || key == "x" || key == "Xm" || key == "xm")) return count_data_event(trimmed);
        if (key == "IGNTEMPO") {
            // Loose reading records any second token other than "0". Every other case needs a
            // second token of exactly "0", and a bare IGNTEMPO is refused.
            if (loose_ && tokens_.size() >= 2 && tokens_[1] != "0") {
                source_.ignores_tempo = true;
                return core::ok();
            }
            if (tokens_.size() < 2 || tokens_[1] != "0") return refuse(trimmed, "MIDI source tempo override changed");
            return core::ok();
        }
        if (std::ranges::find(editor_keys, key) != editor_keys.end()) return core::ok();
        if (loose_) {
            // Settings of the editor the reader does not know; a chunk of them is skipped whole.
            if (key.starts_with('<')) skipped_block_open_ = true;
            return core::ok();
        }
        return refuse(trimmed, unknown_property);
    }

    core::Result<ReaperMidiSource> finish() {
        // Loose reading ends the notes still sounding at the final tick before the check, which
        // brings open_notes_ to zero. After that, only a missing header or an unclosed X block
        // fails the check.
        if (loose_ && header_read_) close_sounding_notes();
        if (!header_read_ || x_block_open_ || open_notes_ != 0)
            return std::unexpected(refuse("MIDI", "Missing timing header or unfinished notes"));
        // The tick after every delta, including filler, muted and counted events, becomes the
        // source's length.
        source_.end_tick = tick_;
        // The sort uses the defaulted ordering: start, then length, channel, pitch and velocity.
        std::ranges::sort(source_.notes);
        return std::move(source_);
    }

private:
    // A conversion's refusal advises what a conversion can do; a return's speaks of the handoff.
    std::unexpected<core::Problem> refuse(std::string_view item, std::string_view message) const {
        // Loose reading belongs to a conversion, so it gets the advice about the project rather
        // than the handoff.
        if (loose_) return std::unexpected(core::refuse(midi_operation, item, message, loose_advice));
        return std::unexpected(refuse_read_reaper_midi(item, message));
    }
    std::unexpected<core::Problem> refuse_number(std::string_view item, std::string_view cause) const {
        return std::unexpected(core::refuse(midi_operation, item, cause, loose_ ? loose_advice : midi_advice));
    }

    bool is_timing_marker() const {
        // Only the token count and the last token are compared here; open_x_block checks the
        // remaining fields.
        return tokens_.size() == 7 && tokens_[6] == timing_marker_text;
    }

    core::Status advance(std::string_view trimmed) {
        if (tokens_.size() < 2) return refuse(trimmed, "Unsupported MIDI event encoding");
        auto delta = read_number<std::uint64_t>(tokens_[1], 10);
        if (!delta) return refuse_number(trimmed, delta.error());
        // On overflow the builtin stores the wrapped sum but returns true. The refusal then ends
        // the parse, so the wrapped tick is never used.
        if (__builtin_add_overflow(tick_, *delta, &tick_)) return refuse(trimmed, "MIDI tick overflow");
        return core::ok();
    }

    // System and text data: counted, its base64 lines skipped.
    core::Status skip_x_block(std::string_view trimmed) {
        TRY(advance(trimmed));
        // The block's time is kept and its payload lines are skipped by read_line until ">".
        ++source_.left_out_events;
        skipped_block_open_ = true;
        return core::ok();
    }

    core::Status count_data_event(std::string_view trimmed) {
        TRY(advance(trimmed));
        ++source_.left_out_events;
        return core::ok();
    }

    // A muted event keeps its place in time; a muted note is counted once, at its note-on.
    core::Status read_muted_event(std::string_view trimmed) {
        TRY(advance(trimmed));
        // Only a well-formed event is examined. Any other shape still moves time and adds nothing
        // else.
        if (tokens_.size() == 5) {
            auto status = read_number<std::uint8_t>(tokens_[2], 16);
            auto velocity = read_number<std::uint8_t>(tokens_[4], 16);
            // A note-on with velocity 0 is a note-off and is not counted. Muted note-offs are
            // never counted, so each muted note counts once.
            if (status && velocity && (*status >> 4) == 0x9 && *velocity != 0) ++source_.muted_notes;
        }
        return core::ok();
    }

    // REAPER stops a note still sounding at an all-notes-off or at the end of its source.
    void close_sounding_notes() {
        // Each key holds the channel in its high byte and the pitch in its low byte, and both are
        // split back out here.
        for (auto& [key, queue] : open_) {
            while (!queue.empty()) {
                OpenNote note = queue.pop();
                --open_notes_;
                // A note that opened at the final tick would have no length, so it is dropped
                // without being counted.
                if (note.start >= tick_) continue;
                source_.notes.push_back(ReaperNote{note.start, tick_ - note.start, static_cast<std::uint8_t>(key >> 8),
                                                   static_cast<std::uint8_t>(key & 0xff), note.velocity});
            }
        }
    }

    core::Status read_x_block_line(std::string_view trimmed) {
        // The payload is admitted only once and the closer only after it, so the block must be
        // exactly: opener, payload line, ">".
        if (trimmed == ">" && payload_read_) {
            x_block_open_ = false;
            return core::ok();
        }
        if (trimmed == timing_marker_payload && !payload_read_) {
            payload_read_ = true;
            return core::ok();
        }
        return refuse(trimmed, timing_changed);
    }

    core::Status open_x_block(std::string_view trimmed) {
        if (!full_) return refuse(trimmed, unknown_property);
        // The fixed fields must be 0 0 0 1 and the text must be the program's own marker. Only the
        // delta may vary.
        if (tokens_.size() != 7 || tokens_[2] != "0" || tokens_[3] != "0" || tokens_[4] != "0" || tokens_[5] != "1" ||
            tokens_[6] != timing_marker_text)
            return refuse(trimmed, "Unrecognized MIDI text or system data cannot be discarded");
        auto delta = read_number<std::uint64_t>(tokens_[1], 10);
        if (!delta) return refuse_number(trimmed, delta.error());
        if (__builtin_add_overflow(tick_, *delta, &tick_)) return refuse(trimmed, "MIDI timing overflow");
        x_block_open_ = true;
        payload_read_ = false;
        // The marker is recorded at the tick after its own delta.
        source_.text_events.push_back(ReaperTextEvent{tick_, std::string(timing_marker_text)});
        return core::ok();
    }

    core::Status read_header(std::string_view trimmed) {
        // A second HASDATA line, or one not of the form "HASDATA 1 <ticks> QN", is refused.
        if (header_read_ || tokens_.size() != 4 || tokens_[1] != "1" || tokens_[3] != "QN")
            return refuse(trimmed, "MIDI timing profile changed");
        auto resolution = read_number<std::uint32_t>(tokens_[2], 10);
        // Zero ticks per quarter would make every time undefined downstream, so it is refused
        // together with unreadable values.
        if (!resolution || *resolution == 0) return refuse(trimmed, "MIDI resolution must be a positive whole number");
        source_.ticks_per_quarter = *resolution;
        header_read_ = true;
        return core::ok();
    }

    core::Status read_event(std::string_view trimmed) {
        // Exactly five tokens are required: the key, the decimal delta, and three hex bytes.
        if (tokens_.size() != 5) return refuse(trimmed, "Unsupported MIDI event encoding");
        auto delta = read_number<std::uint64_t>(tokens_[1], 10);
        if (!delta) return refuse_number(trimmed, delta.error());
        if (__builtin_add_overflow(tick_, *delta, &tick_)) return refuse(trimmed, "MIDI tick overflow");
        std::array<std::uint8_t, 3> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto byte = read_number<std::uint8_t>(tokens_[2 + i], 16);
            if (!byte) return refuse_number(trimmed, byte.error());
            bytes[i] = *byte;
        }
        auto [status, data1, data2] = bytes;
        // Data bytes must have the top bit clear. The status byte is only split by its high nibble
        // below.
        if (data1 >= 0x80 || data2 >= 0x80) return refuse(trimmed, "MIDI data exceeds7-bit range");
        // Channels run from 1 to 16: status 0x93 gives channel 4.
        auto channel = static_cast<std::uint8_t>((status & 0x0f) + 1);
        switch (status >> 4) {
            case 0x8:
                // Strict profiles admit only a release velocity of 0. Loose reading ignores it and
                // closes the note.
                if (data2 != 0 && !loose_) return refuse(trimmed, "Changed note-off release velocity is not admitted");
                return close_note(trimmed, channel, data1);
            case 0x9:
                // A note-on with velocity 0 is the common form of a note-off and closes the note
                // in the same way.
                if (data2 == 0) return close_note(trimmed, channel, data1);
                return open_note(trimmed, channel, data1, data2);
            case 0xb:
                // Controller 123 with value 0 is all-notes-off. Strict profiles admit it only when
                // nothing is sounding, since it would cut notes short. Loose reading first ends
                // the sounding notes at this tick.
                if (data1 == 123 && data2 == 0) {
                    if (open_notes_ != 0 && loose_) close_sounding_notes();
                    if (open_notes_ != 0) return refuse(trimmed, "All-notes-off would truncate active notes");
                    return core::ok();
                }
                if (!full_) return refuse(trimmed, non_note_edit);
                source_.controllers.push_back(ReaperControllerEvent{tick_, channel, data1, data2});
                return core::ok();
            default:
                // Pitch bend, program change, aftertouch and system bytes are refused in strict
                // profiles and counted in loose reading.
                if (!loose_) return refuse(trimmed, non_note_edit);
                ++source_.left_out_events;
                return core::ok();
        }
    }

    static std::uint16_t key_of(std::uint8_t channel, std::uint8_t pitch) {
        // Example: channel 4 and pitch 60 give 0x043C.
        return static_cast<std::uint16_t>(channel << 8 | pitch);
    }

    core::Status open_note(std::string_view trimmed, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity) {
        OpenQueue& queue = open_[key_of(channel, pitch)];
        // Notes-only refuses a second note-on while the same channel and pitch is still sounding.
        // First-in, first-out pairing of stacked notes is admitted only in full and loose.
        if (!full_ && !queue.empty())
            return refuse(trimmed, "Overlapping same-pitch notes cannot be paired unambiguously");
        queue.push(OpenNote{tick_, velocity});
        ++open_notes_;
        return core::ok();
    }

    core::Status close_note(std::string_view trimmed, std::uint8_t channel, std::uint8_t pitch) {
        auto found = open_.find(key_of(channel, pitch));
        if (found == open_.end() || found->second.empty()) {
            // A note-off alone sounds nothing.
            if (loose_) return core::ok();
            return refuse(trimmed, "Note-off without note-on");
        }
        OpenNote note = found->second.pop();
        --open_notes_;
        // A note-off at the same tick as its note-on gives zero length. Strict profiles refuse it;
        // loose reading counts it as left out.
        if (note.start >= tick_) {
            if (loose_) {
                ++source_.left_out_events;
                return core::ok();
            }
            return refuse(trimmed, "Empty/reversed note duration");
        }
        source_.notes.push_back(ReaperNote{note.start, tick_ - note.start, channel, pitch, note.velocity});
        return core::ok();
    }

    bool full_;
    bool loose_;
    bool skipped_block_open_ = false;
    std::uint64_t tick_ = 0;
    bool header_read_ = false;
    bool x_block_open_ = false;
    bool payload_read_ = false;
    // An ordered map, so close_sounding_notes walks channel by channel and pitch by pitch; finish
    // sorts the notes in any case.
    std::map<std::uint16_t, OpenQueue> open_;
    // The total across all queues, so finish can test for unclosed notes without walking the map.
    std::size_t open_notes_ = 0;
    // Reused between lines; its views point into the current line and are valid only during
    // read_line.
    std::vector<std::string_view> tokens_;
    ReaperMidiSource source_;
};

template <class Line>
core::Result<ReaperMidiSource> parse_lines(std::span<const Line> lines, MidiProfile profile) {
    MidiSourceParser parser(profile);
    // Stops at the first refusal. finish is reached only after every line has been read.
    for (const Line& line : lines) TRY(parser.read_line(line));
    return parser.finish();
}

}  // namespace

// Strict refusals outside the parser, such as a badly ordered write, share this operation and the
// advice about the handoff.
core::Problem refuse_read_reaper_midi(std::string_view item, std::string_view message) {
    return core::refuse(midi_operation, item, message, midi_advice);
}

core::Result<ReaperMidiSource> parse_reaper_midi_source(std::span<const std::string_view> lines,
                                                        bool admit_full_events) {
    // Both overloads run the same template, so views and owned strings are parsed alike.
    return parse_lines(lines, admit_full_events ? MidiProfile::full : MidiProfile::notes_only);
}

core::Result<ReaperMidiSource> parse_reaper_midi_source(std::span<const std::string> lines, bool admit_full_events) {
    return parse_lines(lines, admit_full_events ? MidiProfile::full : MidiProfile::notes_only);
}

core::Result<ReaperMidiSource> parse_reaper_midi_loose(std::span<const std::string_view> lines) {
    return parse_lines(lines, MidiProfile::loose);
}

}  // namespace porterly::reaper
