/*
 * Builds the whole project text in one string from indented, newline-ended lines: fixed project
 * lines, a tempo envelope, markers, then each track with its items. The shape sets every count,
 * and items and MIDI items are split evenly over tracks. On each track the first items carry MIDI
 * sources and the rest point at WAV files. One counter feeds every track, track-ID and item GUID,
 * so none repeat within a text.
 */
#pragma once
// A large synthetic REAPER project text built in memory, shaped like a real one: project lines,
// a tempo envelope, markers, tracks with audio items and MIDI items. Deterministic, so runs compare.

#include <cstdint>
#include <cstdio>
#include <string>

namespace porterly::bench {

// With the defaults each of the 1000 tracks gets 100 items, 10 of them MIDI, and each MIDI source
// gets 100 E lines.
struct SyntheticProjectShape {
    std::uint32_t tracks = 1000;
    std::uint32_t items = 100000;       // all items, audio and MIDI
    std::uint32_t midi_items = 10000;   // of which carry a MIDI source
    std::uint64_t midi_events = 1000000;  // E lines over all MIDI sources
    std::uint32_t tempo_points = 1000;
    std::uint32_t markers = 200;
    std::uint32_t audio_files = 0;      // distinct files the audio items share; 0: one per item
};

namespace synthetic_detail {

// A GUID-shaped text from a counter; distinct counters give distinct texts.
inline void append_guid(std::string& out, std::uint64_t counter) {
    char buffer[48];
    // Multiplying by an odd constant spreads the counter's bits over the first three groups. The
    // last two groups print the counter itself, which is what keeps distinct counters distinct:
    // counter 1 ends in -0001-000000000001.
    std::uint64_t mixed = counter * 0x9e3779b97f4a7c15ull;
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(mixed >> 32),
                  static_cast<unsigned>((mixed >> 16) & 0xffff), static_cast<unsigned>(mixed & 0xffff),
                  static_cast<unsigned>(counter & 0xffff), static_cast<unsigned long long>(counter));
    out += buffer;
}

inline void append_line(std::string& out, int indent, const char* format, auto... values) {
    out.append(static_cast<std::size_t>(indent), ' ');
    char buffer[256];
    int length = std::snprintf(buffer, sizeof buffer, format, values...);
    out.append(buffer, static_cast<std::size_t>(length));
    out.push_back('\n');
}

}  // namespace synthetic_detail

inline std::string make_synthetic_reaper_project(const SyntheticProjectShape& shape = {}) {
    using synthetic_detail::append_guid;
    using synthetic_detail::append_line;
    std::string out;
    // Reserves 56 MiB (56 << 20 bytes) up front so most appends do not reallocate; a larger text
    // simply grows past it.
    out.reserve(56u << 20);
    std::uint64_t guid_counter = 1;

    append_line(out, 0, "<REAPER_PROJECT 0.1 \"7.80\" 1700000000");
    for (const char* line : {"RIPPLE 0", "GROUPOVERRIDE 0 0 0", "AUTOXFADE 129", "ENVATTACH 3", "MIXERUIFLAGS 11 48",
                             "PEAKGAIN 1", "FEEDBACK 0", "PANLAW 1", "PROJOFFS 0 0 0", "MAXPROJLEN 0 0",
                             "GRID 3199 8 1 8 1 0 0 0", "TIMEMODE 1 5 -1 30 0 0 -1", "PANMODE 3", "CURSOR 0",
                             "ZOOM 100 0 0", "SAMPLERATE 48000 0 0", "TEMPO 120 4 4", "PLAYRATE 1 0 0.25 4",
                             "MASTER_VOLUME 1 0 -1 -1 1"}) {
        append_line(out, 2, "%s", line);
    }
    append_line(out, 2, "<TEMPOENVEX");
    append_line(out, 4, "EGUID %s", "{8D3D2C4B-9A4E-4C86-9B8E-5E0A1F2B3C4D}");
    append_line(out, 4, "ACT 1 -1");
    append_line(out, 4, "VIS 1 0 1");
    append_line(out, 4, "LANEHEIGHT 0 0");
    append_line(out, 4, "ARM 0");
    append_line(out, 4, "DEFSHAPE 1 -1 -1");
    // One point every 2 seconds, with bpm cycling through 90 to 169 as (i * 37) % 80 runs over
    // 0..79; i = 3 gives 111 % 80 = 31, so 121 bpm. Every 16th point, from i = 0, carries three
    // extra fields.
    for (std::uint32_t i = 0; i < shape.tempo_points; ++i) {
        double bpm = 90.0 + static_cast<double>((i * 37) % 80);
        if (i % 16 == 0) {
            append_line(out, 4, "PT %.6f %.10g 1 262148 0 1", 2.0 * i, bpm);
        } else {
            append_line(out, 4, "PT %.6f %.10g 1", 2.0 * i, bpm);
        }
    }
    append_line(out, 2, ">");
    for (std::uint32_t i = 0; i < shape.markers; ++i) {
        // Markers fall 7.5 s apart, and each uses its own index as the first GUID group.
        append_line(out, 2, "MARKER %u %.4f \"Section %u of the song\" 0 0 1 B {%08X-0000-4000-8000-000000000000} 0",
                    i + 1, 7.5 * i, i + 1, i);
    }

    // Integer division drops remainders: 1005 items on 100 tracks give 10 per track, and 5 are
    // never written. The zero checks avoid dividing by zero tracks or zero MIDI items.
    const std::uint32_t items_per_track = shape.tracks == 0 ? 0 : shape.items / shape.tracks;
    const std::uint32_t midi_per_track = shape.tracks == 0 ? 0 : shape.midi_items / shape.tracks;
    const std::uint64_t events_per_source = shape.midi_items == 0 ? 0 : shape.midi_events / shape.midi_items;
    // Counts items across all tracks, MIDI ones included, so shared audio files rotate over the
    // whole project instead of restarting on each track.
    std::uint64_t item_counter = 0;
    for (std::uint32_t track = 0; track < shape.tracks; ++track) {
        out += "  <TRACK ";
        append_guid(out, guid_counter++);
        out += "\n";
        append_line(out, 4, "NAME \"Track %u with a longer name\"", track + 1);
        for (const char* line : {"PEAKCOL 16576", "BEAT -1", "AUTOMODE 0", "VOLPAN 0.8 -0.25 -1 -1 1", "MUTESOLO 0 0 0",
                                 "IPHASE 0", "PLAYOFFS 0 1", "ISBUS 0 0", "BUSCOMP 0 0 0 0 0", "SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0",
                                 "FIXEDLANES 9 0 0 0 0", "SEL 0", "REC 0 0 1 0 0 0 0 0", "VU 2", "TRACKHEIGHT 0 0 0 0 0 0",
                                 "INQ 0 0 0 0.5 100 0 0 100", "NCHAN 2", "FX 1", "PERF 0", "MIDIOUT -1", "MAINSEND 1 0"}) {
            append_line(out, 4, "%s", line);
        }
        out += "    TRACKID ";
        append_guid(out, guid_counter++);
        out += "\n";
        for (std::uint32_t index = 0; index < items_per_track; ++index, ++item_counter) {
            bool midi = index < midi_per_track;
            append_line(out, 4, "<ITEM");
            // Items start 2.5 s apart and last 2.25 s, which leaves a 0.25 s gap.
            append_line(out, 6, "POSITION %.14g", 2.5 * index);
            append_line(out, 6, "LENGTH %.14g", 2.25);
            append_line(out, 6, "FADEIN 1 0.01 0 1 0 0 0");
            append_line(out, 6, "MUTE 0 0");
            out += "      IGUID ";
            append_guid(out, guid_counter++);
            out += "\n";
            append_line(out, 6, "NAME \"Take %u\"", index + 1);
            append_line(out, 6, "VOLPAN 1 0 1 -1");
            if (midi) {
                append_line(out, 6, "<SOURCE MIDI");
                append_line(out, 8, "HASDATA 1 960 QN");
                append_line(out, 8, "CCINTERP 32");
                // Each pass writes a note-on and its note-off 240 ticks later. Every note-on
                // follows the previous note-off by 240 ticks, except the first at 0. Pitch cycles
                // 36..95 and velocity is 64 + (pitch & 31); pitch 40 gives 72, printed as 48 in
                // hex.
                for (std::uint64_t event = 0; event + 1 < events_per_source; event += 2) {
                    unsigned pitch = 36u + static_cast<unsigned>((event / 2) % 60);
                    append_line(out, 8, "E %u 90 %02x %02x", event == 0 ? 0u : 240u, pitch, 64u + (pitch & 31u));
                    append_line(out, 8, "E 240 80 %02x 00", pitch);
                }
                // An odd count gets one more line so the source still has exactly
                // events_per_source E lines; 5 gives two pairs plus this one.
                if (events_per_source % 2 == 1) append_line(out, 8, "E 0 b0 7b 00");
                append_line(out, 8, "IGNTEMPO 0 120 4 4");
                append_line(out, 8, "SRCCOLOR 0");
                append_line(out, 8, "VELLANE -1 100 0");
                append_line(out, 8, "CFGEDITVIEW 0 0.178385 61 12 0 -1 0 0 0 0.5");
                append_line(out, 8, "KEYSNAP 0");
                append_line(out, 8, "TRACKSEL 0");
                append_line(out, 8, "EVTFILTER 0 -1 -1 -1 -1 0 0 0 0 -1 -1 -1 -1 0 -1 0 -1 -1");
                append_line(out, 6, ">");
            } else {
                append_line(out, 6, "<SOURCE WAVE");
                // With audio_files 0 each item names its own file by track and index. Otherwise
                // names run 0..audio_files-1 by item_counter, so 8 files and counter 10 give
                // Media/2.wav.
                if (shape.audio_files == 0) {
                    append_line(out, 8, "FILE \"Media/t%u-%u.wav\"", track + 1, index + 1);
                } else {
                    append_line(out, 8, "FILE \"Media/%u.wav\"", static_cast<unsigned>(item_counter % shape.audio_files));
                }
                append_line(out, 6, ">");
            }
            append_line(out, 4, ">");
        }
        append_line(out, 2, ">");
    }
    append_line(out, 0, ">");
    return out;
}

}  // namespace porterly::bench
