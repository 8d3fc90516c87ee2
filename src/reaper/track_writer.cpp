/*
 * Writes the track-level chunks of a REAPER project text: automation envelopes, an effect chain of
 * Audio Unit entries, a MIDI item holding a track's notes, and an audio item for one clip. Session
 * ticks go through the ProjectClock into seconds, while MIDI events stay in ticks at the clock's
 * resolution. The envelope and MIDI writers append to a TextPieces and check after each point or
 * event whether to start a new piece; the effect chain and the audio item go into a plain string.
 * The note and volume checks run before any of their chunk is written.
 */
#include "reaper/track_writer.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "core/model/sort_orders.h"
#include "core/text/small_ops.h"
#include "reaper/base64.h"
#include "reaper/midi_events.h"
#include "reaper/project_file.h"
#include "reaper/project_writer.h"
#include "reaper/text_writing.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view automation_operation = "write REAPER automation";
constexpr std::string_view automation_advice =
    "Your project is not changed. Convert without automation, or lower the value in the source";

// Key and value are joined with no separator, so callers put the blank in the key.
void append_line(std::string& text, std::string_view indent, std::string_view key, std::string_view value) {
    text.append(indent).append(key).append(value).push_back('\n');
}

// The three MIDI status kinds the item writes; the low four bits carry the channel.
constexpr std::uint8_t note_off_status = 0x80;
constexpr std::uint8_t note_on_status = 0x90;
constexpr std::uint8_t controller_status = 0xb0;
constexpr std::uint8_t all_notes_off = 123;

// The four bytes of a code, read big-endian.
std::uint32_t four_character_code(std::string_view code) {
    std::uint32_t value = 0;
    // Example: "abcd" gives 0x61626364. A code longer than four bytes keeps only its last four
    // bytes.
    for (char c : code) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

void append_u32_le(std::string& bytes, std::uint32_t value) {
    // Least significant byte first.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The saved state as REAPER keeps it for an Audio Unit: a fixed header, the state and a tail.
std::string au_state_block(const std::vector<std::uint8_t>& settings) {
    static constexpr std::uint32_t header[] = {1001, 0, 2, 1, 0, 2, 0, 2, 1, 0, 2, 0};
    std::string block;
    // The header is 48 bytes. The extra 11 bytes are the line feed, the 0x01 byte and the nine
    // zero bytes of the tail.
    block.reserve(sizeof header + 4 + settings.size() + 11);
    for (std::uint32_t word : header) append_u32_le(block, word);
    // The length written counts the settings plus the line feed that follows them.
    append_u32_le(block, static_cast<std::uint32_t>(settings.size() + 1));
    block.append(reinterpret_cast<const char*>(settings.data()), settings.size());
    block.push_back('\n');
    block.push_back('\x01');
    block.append(9, '\0');
    return block;
}

void append_au_entry(std::string& text, const core::PluginChain& chain, std::size_t index) {
    const core::PluginEntry& entry = chain.entries[index];
    std::size_t slash = entry.identifier.find('/');
    std::string_view identifier = entry.identifier;
    std::string name = core::reaper_safe_text(entry.name);
    std::string maker = core::reaper_safe_text(entry.maker);
    // Safe texts always pass the quoting check.
    std::string display = check_reaper_name("AU: " + name + " (" + maker + ")").value();
    std::string maker_display = check_reaper_name(maker + ": " + name).value();

    // A switched-off plugin is written as bypassed; any other state is written as playing.
    text.append("      BYPASS ").append(entry.switch_state == core::SwitchState::switched_off ? "1" : "0");
    text.append(" 0 0\n");
    text.append("      <AU ").append(display).push_back(' ');
    text.append(maker_display).append(" \"\" ");
    text.append(std::to_string(four_character_code(identifier.substr(0, slash)))).push_back(' ');
    text.append(std::to_string(four_character_code(identifier.substr(slash + 1)))).push_back(' ');
    // The third code comes from the raw maker name, not from the safe text used in the display
    // names.
    text.append(std::to_string(four_character_code(entry.maker))).push_back('\n');
    // The state block is base64 encoded, and each encoded line is indented inside the AU chunk.
    for (const std::string& line : encode_base64_lines(au_state_block(*entry.settings))) {
        append_line(text, "        ", "", line);
    }
    text.append("      >\n");
    // The FXID is a GUID derived from the track, the slot index and the identifier, so the same
    // chain always gets the same FXIDs.
    std::string guid_text =
        "fx:" + std::to_string(chain.track) + ":" + std::to_string(index) + ":" + entry.identifier;
    append_line(text, "      ", "FXID ", guid_from_digest(std::string_view(guid_text)));
    text.append("      WAK 0 0\n");
}

core::Status check_note_values(const core::SessionTrack& track) {
    for (const core::NoteItem& note : track.notes) {
        std::uint64_t end = 0;
        // A note whose end would pass the largest 64-bit tick is refused rather than wrapped.
        if (__builtin_add_overflow(note.start, note.length, &end))
            return std::unexpected(refuse_reaper_write(track.name, "A note runs past the supported timeline"));
        // Channels here run 1..16 and become 0..15 in the status byte.
        if (note.channel < 1 || note.channel > 16 || note.key > 127 || note.velocity < 1 || note.velocity > 127) {
            return std::unexpected(refuse_reaper_write(
                track.name, "A note holds a MIDI channel, pitch or strength a REAPER project cannot hold"));
        }
    }
    return {};
}

}  // namespace

core::Problem refuse_reaper_automation(std::string_view message) {
    return core::refuse(automation_operation, "automation", message, automation_advice);
}

core::Status append_envelope(TextPieces& pieces, const ProjectClock& clock, const core::AutomationLane& lane) {
    std::string& text = pieces.text();
    std::string_view chunk;
    // Only volume, pan and mute lanes are written; any other target returns success and writes
    // nothing.
    bool is_volume = std::holds_alternative<core::VolumeTarget>(lane.target);
    bool is_pan = std::holds_alternative<core::PanTarget>(lane.target);
    bool is_mute = std::holds_alternative<core::MuteTarget>(lane.target);
    if (is_volume) {
        chunk = "VOLENV2";
    } else if (is_pan) {
        chunk = "PANENV2";
    } else if (is_mute) {
        chunk = "MUTEENV";
    } else {
        return {};
    }
    if (is_volume) {
        for (const core::AutomationPoint& point : lane.points) {
            // This check runs before the chunk opens, so a refusal leaves no half-written
            // envelope.
            if (point.value > highest_envelope_volume)
                return std::unexpected(
                    refuse_reaper_automation("A volume move goes higher than REAPER can hold (12 dB above unity)"));
        }
    }

    text.append("    <").append(chunk).push_back('\n');
    text.append("      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n      ARM 1\n      DEFSHAPE 0 -1 -1\n");
    if (is_volume) text.append("      VOLTYPE 0\n");
    const double ticks_per_quarter = clock.ticks_per_quarter();
    for (const core::AutomationPoint& point : lane.points) {
        // The fraction is in 1/65536 of a tick and is converted at the tempo at that tick, where
        // one tick lasts 60 / (bpm × ticks per quarter) seconds. Example: at 120 bpm and 960 ticks
        // per quarter, a fraction of 32768 adds 30 / 115200 ≈ 0.00026 s.
        double seconds = clock.seconds(point.time.ticks) + static_cast<double>(point.time.fraction) / 65536.0 * 60.0 /
                                                               (clock.bpm_at(point.time.ticks) * ticks_per_quarter);
        // Volume is written as is, pan with its sign flipped, and mute as 1 minus the value, so a
        // mute value of 1 is written as 0.
        double value = is_volume ? point.value : is_pan ? -point.value : 1.0 - point.value;
        text.append("      PT ").append(format_envelope_time(seconds)).push_back(' ');
        // Ramp points get shape 0 and all others shape 1, the square step; mute points are always
        // steps.
        text.append(format_envelope_value(value)).append(point.ramp && !is_mute ? " 0\n" : " 1\n");
        pieces.next_piece_if_full();
    }
    text.append("    >\n");
    return {};
}

void append_effect_chain(std::string& text, const core::PluginChain& chain) {
    bool opened = false;
    for (std::size_t index = 0; index < chain.entries.size(); ++index) {
        // Entries that are not writable Audio Unit effects are left out. The chunk opens only with
        // the first entry that is kept, so a chain with none writes nothing.
        if (!is_writable_au_effect(chain.entries[index])) continue;
        if (!opened) {
            text.append("    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n");
            opened = true;
        }
        append_au_entry(text, chain, index);
    }
    if (opened) text.append("    >\n");
}

core::Status append_midi_item(TextPieces& pieces, const ProjectClock& clock, const core::SessionTrack& track,
                              std::string_view quoted_name) {
    std::string& text = pieces.text();
    TRY(check_note_values(track));
    // The time of the last event sets both the item length and the tick of the closing controller.
    std::vector<core::NoteEvent> events = core::note_events(track.notes);
    std::uint64_t last_tick = events.empty() ? 0 : events.back().time;

    // The item always starts at 0, so each note's tick is also its position in the project.
    text.append("    <ITEM\n      POSITION 0\n");
    append_line(text, "      ", "LENGTH ", format_real(clock.seconds(last_tick)));
    append_line(text, "      ", "NAME ", quoted_name);
    text.append("      <SOURCE MIDI\n");
    append_line(text, "        ", "HASDATA 1 ", std::to_string(clock.ticks_per_quarter()) + " QN");
    std::uint64_t written = 0;
    for (const core::NoteEvent& event : events) {
        auto channel = static_cast<std::uint8_t>(event.channel - 1);
        if (event.on != 0) {
            TRY(write_reaper_midi_events(text, written, event.time, note_on_status | channel, event.key,
                                         event.velocity, pieces.written()));
        } else {
            TRY(write_reaper_midi_events(text, written, event.time, note_off_status | channel, event.key, 0,
                                         pieces.written()));
        }
        pieces.next_piece_if_full();
    }
    // Controller 123 with channel bits 0, at the last event's tick, closes the item with all notes
    // off.
    TRY(write_reaper_midi_events(text, written, last_tick, controller_status, all_notes_off, 0, pieces.written()));
    text.append("      >\n    >\n");
    return {};
}

void append_audio_item(std::string& text, const ProjectClock& clock, const core::AudioClip& clip,
                       std::string_view quoted_name, std::string_view quoted_file, std::uint32_t sample_rate) {
    // The fade-out ends where the clip ends; one longer than the clip starts with it.
    std::uint64_t fade_out_start = clip.position;
    // Example: position 1000, length 500 and fade-out 100 give a fade-out start of 1400. A
    // fade-out of 600 keeps the start at 1000, and a sum past the 64-bit range gives UINT64_MAX.
    if (clip.fade_out <= clip.length &&
        __builtin_add_overflow(clip.position, clip.length - clip.fade_out, &fade_out_start)) {
        fade_out_start = UINT64_MAX;
    }
    text.append("    <ITEM\n      POSITION ");
    append_real(text, clock.seconds(clip.position));
    text.append("\n      LENGTH ");
    append_real(text, clock.span(clip.position, clip.length));
    text.append("\n      SOFFS ");
    // SOFFS is in seconds: the offset in samples divided by the sample rate, so 48000 samples at
    // 48000 Hz give 1 s.
    append_real(text, static_cast<double>(clip.file_offset) / static_cast<double>(sample_rate));
    text.append(clip.muted ? "\n      MUTE 1 0\n      FADEIN 1 " : "\n      MUTE 0 0\n      FADEIN 1 ");
    append_real(text, clock.span(clip.position, clip.fade_in));
    text.append(" 0 1 0 0 0\n      FADEOUT 1 ");
    // FADEIN is measured from the clip's position and FADEOUT from fade_out_start.
    append_real(text, clock.span(fade_out_start, clip.fade_out));
    text.append(" 0 1 0 0 0\n      VOLPAN ");
    // The clip gain is written as the item volume, with pan 0.
    append_real(text, clip.gain);
    text.append(" 0 1 -1\n");
    append_line(text, "      ", "NAME ", quoted_name);
    text.append("      <SOURCE WAVE\n");
    append_line(text, "        ", "FILE ", quoted_file);
    text.append("      >\n    >\n");
}

}  // namespace porterly::reaper
