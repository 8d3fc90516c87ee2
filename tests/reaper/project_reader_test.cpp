/*
 * Tests read_reaper_project, which reads a REAPER project file into a SessionModel of tracks, MIDI
 * notes, audio clips, tempo, a tick grid and a list of notes saying what was approximated, lost or
 * absent. The helpers build project text from small chunks, and the fixture writes it as song.rpp
 * beside any WAV files, returning their SHA-256 for comparison. read() expects success and
 * refusal() expects a Problem carrying operation, item, message and advice. The cases cover
 * seconds-to-ticks conversion, take selection, missing and unreadable media, read options, UTF-8
 * checking and sample projects from the samples folder.
 */
#include "reaper/project_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bytes/sha256.h"
#include "support/temp_dir.h"
#include "entry_printer.h"
#include "support/wav_fixture.h"

namespace porterly::reaper {
namespace {

using core::Element;
using core::Entry;
using core::Fate;
using reaper::testing::wav_file;

// Tests compare whole Entry lists, so this wording is checked exactly wherever a project has no
// audio.
constexpr std::string_view no_audio = "No audio regions are in the source.";
constexpr std::string_view no_tempo =
    "This project did not save a tempo, so REAPER's own default of 120 beats a minute is used.";

// An empty head leaves out the tempo line, which brings in the no_tempo note; the default keeps
// that note out of tests about other things.
std::string project(std::string_view body, std::string_view head = "  TEMPO 120 4 4\n") {
    return "<REAPER_PROJECT 0.1 \"7.0\"\n" + std::string(head) + std::string(body) + ">\n";
}

// An audio item with one take; `fields` are written after POSITION.
std::string audio_item(std::string_view file, std::string_view fields = "", std::string_view position = "0") {
    // POSITION is in seconds and the item holds a single take with a quoted FILE, which the reader
    // finds beside song.rpp.
    return "    <ITEM\n      POSITION " + std::string(position) + "\n" + std::string(fields) +
           "      <SOURCE WAVE\n        FILE \"" + std::string(file) + "\"\n      >\n    >\n";
}

// No POSITION line, so the item starts at 0; the resolution goes into HASDATA and becomes the
// session's ticks per quarter when it is the only one used.
std::string midi_item(std::string_view events, std::string_view fields = "", std::uint32_t resolution = 960) {
    return "    <ITEM\n" + std::string(fields) + "      <SOURCE MIDI\n        HASDATA 1 " + std::to_string(resolution) +
           " QN\n" + std::string(events) + "      >\n    >\n";
}

class ReaperProjectTest : public ::testing::Test {
protected:
    // Every call overwrites the same song.rpp, so one test can read several texts in turn.
    std::filesystem::path write_project(std::string_view text) {
        porterly::testing::write_file(dir_ / "song.rpp", text);
        return dir_ / "song.rpp";
    }
    std::string write_wav(std::string_view name, std::string bytes) {
        porterly::testing::write_file(dir_ / name, bytes);
        // Digest of the bytes just written, to compare with the clip's sha256.
        return core::sha256_hex(bytes);
    }
    core::SessionModel read(std::string_view text, const core::ReadOptions& options = {}) {
        auto session = read_reaper_project(write_project(text), options);
        // A non-fatal check: on failure the test goes on with an empty model, so later checks
        // report what differs.
        EXPECT_TRUE(session) << session.error().message << " / " << session.error().item;
        return session.value_or(core::SessionModel{});
    }
    core::Problem refusal(std::string_view text, const core::ReadOptions& options = {}) {
        auto session = read_reaper_project(write_project(text), options);
        EXPECT_FALSE(session);
        // On an unexpected success a default Problem comes back, so field checks fail on empty
        // strings instead of crashing.
        return session ? core::Problem{} : session.error();
    }

    porterly::testing::TempDir dir_;
};

TEST_F(ReaperProjectTest, ReadsTracksNotesTempoAndClips) {
    // One channel, 100 frames at 48000 Hz; the expected AudioFileRef below carries these as 100,
    // 48000, 1.
    const std::string sha = write_wav("a.wav", wav_file(48000, 1, 100));
    // Event deltas add up: the first note runs from 0 to 480 on status 90, channel 1, pitch 0x3c =
    // 60, velocity 0x60 = 96; the second starts at 480 on channel 2 and ends 960 later.
    core::SessionModel session = read(project(
        "  <TRACK\n    NAME \"Keys one\"\n" +
            midi_item("        E 0 90 3c 60\n        E 480 80 3c 00\n        E 0 91 40 7f\n        E 960 81 40 00\n") +
            "  >\n  <TRACK\n    NAME Drums\n    <FXCHAIN\n      NAME inner\n    >\n" +
            audio_item("a.wav",
                       "      LENGTH 2\n      FADEIN 1 0.25 0\n      FADEOUT 1 0.5 0\n      MUTE 1 0\n"
                       "      VOLPAN 0.5 0 1 -1\n      SOFFS 0.5\n",
                       "1") +
            "  >\n  <TRACK\n  >\n",
        "  TEMPO 100 4 4\n  TEMPO 120 4 4\n  SAMPLERATE 44100 0 0\n"));
    ASSERT_EQ(session.tracks.size(), 3u);
    EXPECT_EQ(session.tracks[0].name, "Keys one");
    EXPECT_EQ(session.tracks[0].notes, (std::vector<core::NoteItem>{{0, 480, 1, 60, 96}, {480, 960, 2, 64, 127}}));
    // The FXCHAIN's own NAME line does not replace the track name.
    EXPECT_EQ(session.tracks[1].name, "Drums");
    // A TRACK chunk with no NAME still makes a track, with an empty name.
    EXPECT_EQ(session.tracks[2].name, "");
    // Two TEMPO lines: the later 120 is the one used.
    EXPECT_EQ(session.tempo, 120.0);
    EXPECT_EQ(session.ticks_per_quarter, 960u);
    core::AudioClip clip;
    clip.file = core::AudioFileRef{dir_ / "a.wav", sha, 100, 48000, 1};
    clip.track = 1;
    clip.position = 1920;  // 1 s at 120 bpm
    // LENGTH 2 s is 3840 ticks.
    clip.length = 3840;
    // SOFFS 0.5 s counted at the file's 48000 Hz, not the project's 44100.
    clip.file_offset = 24000;
    // The first VOLPAN value.
    clip.gain = 0.5;
    // FADEIN 0.25 s is 480 ticks and FADEOUT 0.5 s is 960.
    clip.fade_in = 480;
    clip.fade_out = 960;
    clip.muted = true;
    EXPECT_EQ(session.audio_clips, std::vector<core::AudioClip>{clip});
    // A tempo is saved and audio is present, so no note is needed.
    EXPECT_TRUE(session.notes.empty());
}

TEST_F(ReaperProjectTest, TempoAndGridDefaultsAndTheirNotes) {
    core::SessionModel plain = read(project("  <TRACK\n  >\n  TEMPO 90\n", ""));
    // The TEMPO 90 line after the track does not set the tempo, so the default 120 applies and
    // brings its note.
    EXPECT_EQ(plain.tempo, 120.0);
    EXPECT_EQ(plain.ticks_per_quarter, 960u);
    // No audio and no saved tempo give two notes, audio first.
    EXPECT_EQ(plain.notes, (std::vector<Entry>{{Element::audio_regions, Fate::not_in_source, std::string(no_audio)},
                                               {Element::tempo_map, Fate::approximated, std::string(no_tempo)}}));

    core::SessionModel grid = read(project("  <TRACK\n" + midi_item("", "", 480) + "  >\n"));
    // The only MIDI item's resolution becomes the session grid.
    EXPECT_EQ(grid.ticks_per_quarter, 480u);
    EXPECT_EQ(grid.notes, (std::vector<Entry>{{Element::audio_regions, Fate::not_in_source, std::string(no_audio)}}));

    // Controller changes are read with the notes but not carried.
    core::SessionModel controllers =
        read(project("  <TRACK\n" +
                     midi_item("        E 0 b0 40 7f\n        E 0 90 3c 60\n        E 10 80 3c 00\n"
                               "        E 0 b0 40 00\n        E 0 b0 7b 00\n") +
                     "  >\n"));
    // Only the note-on and note-off pair becomes a note.
    EXPECT_EQ(controllers.tracks[0].notes.size(), 1u);
    EXPECT_EQ(controllers.notes.back(), (Entry{Element::midi_notes, Fate::approximated,
                                               "2 controller changes (sustain pedal and similar) are not carried "
                                               "over."}));

    // A TEMPO line without a number is refused by the tempo map.
    core::Problem problem = refusal(project("", "  TEMPO fast\n"));
    // The whole read is refused; there is no fallback to 120.
    EXPECT_EQ(problem.message, "The project has no readable tempo");
}

TEST_F(ReaperProjectTest, MidiItemsThatCannotBeReadEndTheRead) {
    // Two items on one track at 960 and 480 ticks per quarter; the reader refuses rather than
    // choose one.
    core::Problem problem =
        refusal(project("  <TRACK\n" + midi_item("", "", 960) + midi_item("", "", 480) + "  >\n"));
    EXPECT_EQ(problem.operation, "convert REAPER project");
    EXPECT_EQ(problem.item, "MIDI timing");
    EXPECT_EQ(problem.message, "The project mixes different MIDI resolutions");
    EXPECT_EQ(problem.advice,
              "Your project is unchanged. Open it in REAPER, correct what this names and save it, then convert again");
    // A parser refusal comes back as the parser gave it, with advice a conversion can follow.
    core::Problem parser = refusal(project("  <TRACK\n" + midi_item("        E 0 90 3c\n") + "  >\n"));
    // Operation and message come from the parser; only the advice is the reader's.
    EXPECT_EQ(parser.operation, "read REAPER MIDI");
    EXPECT_EQ(parser.message, "Unsupported MIDI event encoding");
    EXPECT_EQ(parser.advice,
              "Your project is unchanged. Open it in REAPER, check the MIDI item this names and save it again, then "
              "retry");
    // POSITION 0 and no POSITION are both the start.
    EXPECT_EQ(read(project("  <TRACK\n" + midi_item("", "      POSITION 0\n") + midi_item("") + "  >\n")).tracks.size(),
              1u);
}

TEST_F(ReaperProjectTest, WavFilesAreCheckedAtTheirOwnRate) {
    write_wav("at48.wav", wav_file(48000, 2, 10));
    // Project at 44100, file at 48000 with 2 channels: the clip records the file's own rate and
    // channels.
    core::SessionModel session = read(project("  <TRACK\n" + audio_item("at48.wav") + "  >\n", "  SAMPLERATE 44100\n"));
    ASSERT_EQ(session.audio_clips.size(), 1u);
    EXPECT_EQ(session.audio_clips[0].file->sample_rate, 48000u);
    EXPECT_EQ(session.audio_clips[0].file->channels, 2u);

    // Without a format chunk the project's rate is expected, and the file is refused.
    write_wav("bare.wav", testing::riff_wave({{"data", std::string(8, '\0')}}));
    core::Problem problem = refusal(project("  <TRACK\n" + audio_item("bare.wav") + "  >\n", "  SAMPLERATE 44100\n"));
    // The refusal comes from inspecting the WAV, not from the project reader.
    EXPECT_EQ(problem.operation, "inspect WAV media");
    EXPECT_EQ(problem.message, "Missing WAV format");

    // Every WAV refusal names the file, not just "audio".
    write_wav("short.wav", "RIFF");
    // A 4-byte file, and one whose 16-byte format chunk is all zeros.
    write_wav("odd.wav", testing::riff_wave({{"fmt ", std::string(16, '\0')}, {"data", std::string(8, '\0')}}));
    for (std::string name : {"bare.wav", "short.wav", "odd.wav"}) {
        SCOPED_TRACE(name);
        core::Problem wav = refusal(project("  <TRACK\n" + audio_item(name) + "  >\n", "  SAMPLERATE 44100\n"));
        EXPECT_EQ(wav.operation, "inspect WAV media");
        // The item is the full path beside the project, not the text after FILE.
        EXPECT_EQ(wav.item, (dir_ / name).string());
    }

    // Something that is there but is no file cannot be read, and the advice is about that file.
    std::filesystem::create_directory(dir_ / "folder.wav");
    // A FIFO is present on disk but is not an ordinary file.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.wav").c_str(), 0600), 0);
    for (std::string name : {"folder.wav", "fifo.wav"}) {
        SCOPED_TRACE(name);
        core::Problem unreadable = refusal(project("  <TRACK\n" + audio_item(name) + "  >\n"));
        // Unlike the WAV refusals these carry the project reader's own operation, and the
        // file-type reason goes into detail.
        EXPECT_EQ(unreadable.operation, "convert REAPER project");
        EXPECT_EQ(unreadable.item, (dir_ / name).string());
        EXPECT_EQ(unreadable.message,
                  "An audio file of this project could not be read. Restore it beside the project and retry");
        EXPECT_EQ(unreadable.advice,
                  "Your project is unchanged. Put back the audio file this names as an ordinary, readable file, then "
                  "convert again");
        EXPECT_NE(unreadable.detail.find("not an ordinary file"), std::string::npos) << unreadable.detail;
    }
}

TEST_F(ReaperProjectTest, MissingFilesAreLeftOutWithANote) {
    write_wav("here.wav", wav_file(48000, 1, 4));
    // Four items: gone.wav twice, here.wav and an absolute path that does not exist, so 3 regions
    // over 2 distinct missing files.
    core::SessionModel session = read(project("  <TRACK\n" + audio_item("gone.wav") + audio_item("here.wav") +
                                              audio_item("gone.wav") + audio_item("/nowhere/else.wav") + "  >\n"));
    // Only here.wav remains.
    EXPECT_EQ(session.audio_clips.size(), 1u);
    // One clip kept: audio is kept approximately, not lost.
    EXPECT_EQ(session.notes,
              (std::vector<Entry>{{Element::audio_regions, Fate::approximated,
                                   "3 audio regions use 2 audio files that could not be found beside the project, so "
                                   "they were left out."}}));
    // With nothing kept the same loss is marked lost rather than approximated, and the wording
    // turns singular.
    core::SessionModel one = read(project("  <TRACK\n" + audio_item("gone.wav") + "  >\n"));
    EXPECT_EQ(one.notes,
              (std::vector<Entry>{{Element::audio_regions, Fate::lost,
                                   "1 audio region uses 1 audio file that could not be found beside the project, so "
                                   "it was left out."}}));
}

TEST_F(ReaperProjectTest, ItemTimesNeverWrapAndBadValuesTakeTheirDefaults) {
    write_wav("a.wav", wav_file(48000, 1, 4));
    // Expected start, length and fades are ticks at 960 per quarter and 120 bpm; the offset is in
    // samples at the file's 48000 Hz.
    struct Case {
        std::string_view position;
        std::string_view fields;
        std::uint64_t start, length, fade_in, fade_out, offset;
    };
    // 1 s is 1920 ticks.
    const Case cases[] = {
        {"1", "      LENGTH 1\n      FADEIN 1 0.5\n      FADEOUT 1 0.25\n", 1920, 1920, 960, 480, 0},
        {"1", "      LENGTH -1\n", 1920, 0, 0, 0, 0},
        {"1", "      LENGTH nan\n      FADEIN 1 nan\n", 1920, 0, 0, 0, 0},
        {"1", "      LENGTH 1\n      FADEIN 1 -0.5\n      FADEOUT 1 -2\n", 1920, 1920, 0, 0, 0},
        {"1", "      LENGTH 1\n      FADEIN 1 inf\n      FADEOUT 1 -inf\n", 1920, 1920, 0, 0, 0},
        // A fade-out longer than the item is measured from a point before its start.
        {"1", "      LENGTH 1\n      FADEOUT 1 3\n", 1920, 1920, 0, 3840, 0},
        // A negative offset is silence before the file starts: here the whole item.
        {"nan", "      LENGTH 1\n      SOFFS -2\n", 1920, 0, 0, 0, 0},
        {"0", "      LENGTH 1\n      SOFFS -0.25\n", 480, 1440, 0, 0, 0},
        {"-1", "      LENGTH 1\n      SOFFS nan\n", 0, 0, 0, 0, 0},
        {"0", "      LENGTH 1\n      SOFFS 0.00001\n", 0, 1920, 0, 0, 0},
        {"0", "      LENGTH 1\n      SOFFS 0.0000105\n", 0, 1920, 0, 0, 1},
        {"0", "      LENGTH 1\n      SOFFS 1e300\n", 0, 1920, 0, 0, UINT64_MAX},
    };
    // Worked rows: FADEIN 0.5 s is 960 ticks; a NaN, negative or infinite LENGTH or fade becomes
    // 0; a fade-out is not cut to the item's length; with SOFFS -0.25 the audio starts 0.25 s, 480
    // ticks, in, leaving 1440 of the 1920; an item at -1 s lasting 1 s ends at 0, so it keeps
    // start 0 and length 0.
    for (const Case& c : cases) {
        core::SessionModel session = read(project("  <TRACK\n" + audio_item("a.wav", c.fields, c.position) + "  >\n"));
        ASSERT_EQ(session.audio_clips.size(), 1u) << c.fields;
        const core::AudioClip& clip = session.audio_clips[0];
        // In the NaN-position row the start is taken as 0 and 2 s of silence outlast the 1 s item,
        // so the clip starts at its end, 1920, with nothing left.
        EXPECT_EQ(clip.position, c.start) << c.fields;
        EXPECT_EQ(clip.length, c.length) << c.fields;
        EXPECT_EQ(clip.fade_in, c.fade_in) << c.fields;
        EXPECT_EQ(clip.fade_out, c.fade_out) << c.fields;
        // The offset rounds to the nearest sample: 0.00001 s is 0.48 samples and gives 0,
        // 0.0000105 s is 0.504 and gives 1; 1e300 s stops at UINT64_MAX instead of wrapping.
        EXPECT_EQ(clip.file_offset, c.offset) << c.fields;
    }
}

TEST_F(ReaperProjectTest, WhatHasNoTrackOrNoReadableSourceIsReported) {
    write_wav("a.wav", wav_file(48000, 1, 4));
    // These two items come before any TRACK chunk.
    const std::string before_tracks =
        audio_item("a.wav") + midi_item(
                                  "        E 0 90 3c 60\n        E 10 80 3c 00\n        E 0 90 3e 60\n"
                                  "        E 10 80 3e 00\n");
    // MP3, MIDIPOOL, a WAVE with no FILE and a SECTION are the four unread sources; EMPTY and a
    // NOTES-only item are the two empty or text items.
    const std::string odd_sources =
        "    <ITEM\n      <SOURCE MP3\n        FILE \"a.mp3\"\n      >\n    >\n"
        "    <ITEM\n      <SOURCE MIDIPOOL\n        POOLEDEVTS {1}\n      >\n    >\n"
        "    <ITEM\n      <SOURCE WAVE\n      >\n    >\n"
        "    <ITEM\n      <SOURCE SECTION\n        <SOURCE WAVE\n          FILE \"a.wav\"\n        >\n      >\n    >\n"
        "    <ITEM\n      <SOURCE EMPTY\n      >\n    >\n"
        "    <ITEM\n      <NOTES\n        |text\n      >\n    >\n";
    core::SessionModel session = read(project(before_tracks + "  <TRACK\n" + odd_sources + "  >\n"));
    ASSERT_EQ(session.audio_clips.size(), 1u);
    // The audio item placed before the tracks is kept and put on the first track, while the two
    // notes placed there are dropped.
    EXPECT_EQ(session.audio_clips[0].track, 0u);
    // None of the odd items adds notes to the track.
    EXPECT_TRUE(session.tracks[0].notes.empty());
    // One clip is kept, so the items left out make audio approximate rather than lost.
    EXPECT_EQ(session.notes,
              (std::vector<Entry>{
                  {Element::audio_regions, Fate::approximated,
                   "4 items use sources that Porterly cannot read (only WAV files and MIDI are read), so they were "
                   "left out."},
                  {Element::audio_regions, Fate::approximated,
                   "2 empty or text items have no audio or MIDI, so they were left out."},
                  {Element::midi_notes, Fate::lost, "2 MIDI notes come before the first track, so they were left out."},
              }));

    // When only unreadable sources hold audio, the project is not said to have none.
    core::SessionModel only_odd = read(project("  <TRACK\n    <ITEM\n      <SOURCE FLAC\n      >\n    >\n  >\n"));
    // Audio was present but unreadable, so the no_audio note is not given, and with nothing kept
    // the fate is lost.
    EXPECT_EQ(only_odd.notes,
              (std::vector<Entry>{{Element::audio_regions, Fate::lost,
                                   "1 item uses a source that Porterly cannot read (only WAV files and MIDI are "
                                   "read), so it was left out."}}));
}

TEST_F(ReaperProjectTest, TheSelectedTakeGivesSourceOffsetAndVolume) {
    write_wav("first.wav", wav_file(48000, 1, 4));
    const std::string second_sha = write_wav("second.wav", wav_file(44100, 1, 8));
    // The first take's fields come before TAKE{mark}, the second take's after it, then an empty
    // TAKE NULL.
    const std::string takes =
        "    <ITEM\n      POSITION 1\n      LENGTH 1\n      NAME first\n      VOLPAN 0.25 0\n"
        "      SOFFS 0.5\n      <SOURCE WAVE\n        FILE first.wav\n      >\n"
        "      TAKE{mark}\n      <TAKEFX\n        SOFFS 9\n      >\n"
        "      NAME second\n      TAKEVOLPAN 0 0.75 -1\n      SOFFS 2\n"
        "      <SOURCE WAVE\n        FILE second.wav\n      >\n"
        "      TAKE NULL\n    >\n";
    auto with_mark = [&](std::string_view mark) {
        std::string text = takes;
        // 6 is the length of "{mark}".
        text.replace(text.find("{mark}"), 6, mark);
        return project("  <TRACK\n" + text + "  >\n");
    };
    // With SEL the second take is chosen.
    core::SessionModel selected = read(with_mark(" SEL"));
    ASSERT_EQ(selected.audio_clips.size(), 1u);
    EXPECT_EQ(selected.audio_clips[0].file->path, dir_ / "second.wav");
    EXPECT_EQ(selected.audio_clips[0].file->sha256, second_sha);
    // SOFFS 2 s at second.wav's 44100 Hz; the SOFFS 9 inside TAKEFX is not taken as the offset.
    EXPECT_EQ(selected.audio_clips[0].file_offset, 88200u);
    EXPECT_EQ(selected.audio_clips[0].gain, 0.25 * 0.75);  // the item's volume times the take's
    EXPECT_EQ(selected.audio_clips[0].position, 1920u);  // the item's own fields stay

    core::SessionModel first = read(with_mark(""));
    ASSERT_EQ(first.audio_clips.size(), 1u);
    EXPECT_EQ(first.audio_clips[0].file->path, dir_ / "first.wav");
    // No SEL: the first take, SOFFS 0.5 s at 48000 Hz, with only the item's VOLPAN as gain.
    EXPECT_EQ(first.audio_clips[0].file_offset, 24000u);
    EXPECT_EQ(first.audio_clips[0].gain, 0.25);

    // A MIDI take that is not selected is not read; a selected one is.
    const std::string mixed =
        "    <ITEM\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 3c 60\n"
        "        E 10 80 3c 00\n      >\n      TAKE{mark}\n"
        "      <SOURCE WAVE\n        FILE first.wav\n      >\n    >\n";
    auto mixed_with = [&](std::string_view mark) {
        std::string text = mixed;
        text.replace(text.find("{mark}"), 6, mark);
        return project("  <TRACK\n" + text + "  >\n");
    };
    // Unselected, the first take, MIDI, is read and the WAV take ignored; with SEL the reverse
    // holds.
    core::SessionModel midi = read(mixed_with(""));
    EXPECT_EQ(midi.tracks[0].notes.size(), 1u);
    EXPECT_TRUE(midi.audio_clips.empty());
    core::SessionModel audio = read(mixed_with(" SEL"));
    EXPECT_TRUE(audio.tracks[0].notes.empty());
    EXPECT_EQ(audio.audio_clips.size(), 1u);
}

TEST_F(ReaperProjectTest, ReadOptionsDecideMutedMidiAndStretchedAudio) {
    // Two MIDI items with one note each, the first muted.
    const std::string muted = "  <TRACK\n" +
                              midi_item("        E 0 90 3c 60\n        E 10 80 3c 00\n", "      MUTE 1\n") +
                              midi_item("        E 0 90 40 60\n        E 10 80 40 00\n", "      MUTE 0\n") + "  >\n";
    core::SessionModel kept = read(project(muted));
    EXPECT_EQ(kept.tracks[0].notes.size(), 2u);
    EXPECT_EQ(kept.notes.back(),
              (Entry{Element::midi_notes, Fate::approximated,
                     "1 MIDI item is muted in your project; its notes are kept and are no longer muted."}));
    // With leave_out_muted_regions only the unmuted note remains: channel 1, pitch 0x40 = 64,
    // velocity 0x60 = 96.
    core::SessionModel left_out = read(project(muted), {.leave_out_muted_regions = true});
    EXPECT_EQ(left_out.tracks[0].notes, (std::vector<core::NoteItem>{{0, 10, 1, 64, 96}}));
    EXPECT_EQ(left_out.notes.back(),
              (Entry{Element::midi_notes, Fate::approximated,
                     "1 MIDI item is muted in your project; its notes were left out as you chose."}));

    write_wav("a.wav", wav_file(48000, 1, 4));
    // The PLAYRATE 1.5 item and the SM item each count as stretched; the PLAYRATE 1 item does not,
    // which is why the note says 2.
    const std::string stretched = project("  <TRACK\n" + audio_item("a.wav", "      PLAYRATE 1.5 1 0 -1 0 0.0025\n") +
                                          audio_item("a.wav", "      SM 0 0 + 1 1.2\n") +
                                          audio_item("a.wav", "      PLAYRATE 1 1 0 -1 0 0.0025\n") + "  >\n");
    core::Problem problem = refusal(stretched);
    EXPECT_EQ(problem.operation, "convert REAPER project");
    // Here the item is the FILE text, a.wav, not the full path.
    EXPECT_EQ(problem.item, "a.wav");
    // unstretched_flex keeps all three clips and reports the two stretched ones as lost.
    core::SessionModel unstretched = read(stretched, {.unstretched_flex = true});
    EXPECT_EQ(unstretched.audio_clips.size(), 3u);
    EXPECT_EQ(unstretched.notes.back(),
              (Entry{Element::time_stretch, Fate::lost,
                     "2 audio regions were time-stretched in REAPER, which is not carried over. They play at their "
                     "original speed, so they may not line up with the beat as they did in REAPER."}));
}

TEST_F(ReaperProjectTest, RefusesTextThatIsNotUtf8) {
    // Each text holds bytes that are not valid UTF-8.
    for (std::string_view bytes : {std::string_view("<REAPER_PROJECT\n  NAME \xc0\xaf\n>\n"),
                                   std::string_view("<REAPER_PROJECT\n  NAME \xed\xa0\x80\n>\n"),
                                   std::string_view("<REAPER_PROJECT\n  NAME \xe2\x82\n")}) {
        core::Problem problem = refusal(bytes);
        EXPECT_EQ(problem.message, "This project is not readable text");
        // The item names the project file itself.
        EXPECT_EQ(problem.item, (dir_ / "song.rpp").string());
    }
    // Valid multi-byte UTF-8 inside a quoted name is read rather than refused.
    EXPECT_EQ(read("<REAPER_PROJECT\n  NAME \"caf\xc3\xa9 \xf0\x9f\x8e\xb9\"\n>\n").notes.size(), 2u);
}

TEST(ReaperSampleProjects, EachReadsOrIsRefusedWithTheReadersOwnProblem) {
    const std::filesystem::path folder = porterly::testing::samples_dir() / "rpp";
    // A sample project with two tracks and two sends but no items.
    auto empty = read_reaper_project(folder / "perlence-rpp__empty.RPP");
    ASSERT_TRUE(empty) << empty.error().message;
    ASSERT_EQ(empty->tracks.size(), 2u);
    EXPECT_EQ(empty->tracks[0].name, "Trackk");
    EXPECT_EQ(empty->tracks[1].name, "");
    EXPECT_EQ(empty->tempo, 120.0);
    EXPECT_EQ(empty->notes, (std::vector<Entry>{{Element::audio_regions, Fate::not_in_source, std::string(no_audio)},
                                                {Element::routing, Fate::lost,
                                                 "2 sends between tracks are not carried over."}}));

    // Blank lines among the chunk lines do not stop the read.
    auto blank_lines = read_reaper_project(folder / "perlence-rpp__with_empty_lines.RPP");
    ASSERT_TRUE(blank_lines) << blank_lines.error().message;
    EXPECT_TRUE(blank_lines->tracks.empty());
    // Only notes[1] is checked; the 48000 Hz setting is reported as approximated audio.
    EXPECT_EQ(blank_lines->notes[1], (Entry{Element::audio_regions, Fate::approximated,
                                            "This project is set to run at 48000 Hz in REAPER; that setting is not "
                                            "carried over."}));

    auto vst = read_reaper_project(folder / "perlence-rpp__vst.RPP");
    ASSERT_TRUE(vst) << vst.error().message;
    ASSERT_EQ(vst->tracks.size(), 10u);
    EXPECT_EQ(vst->tracks[0].name, "5.50");
    // Ticks at 960 per quarter, one note per beat, with the velocities stored in the file.
    EXPECT_EQ(vst->tracks[0].notes,
              (std::vector<core::NoteItem>{
                  {0, 960, 1, 60, 10}, {960, 960, 1, 62, 6}, {1920, 960, 1, 64, 96}, {2880, 960, 1, 65, 96}}));
    // Track names are taken as written, including |, a leading quote and angle brackets.
    EXPECT_EQ(vst->tracks[2].name, "|Beep Boop");
    EXPECT_EQ(vst->tracks[5].name, "\"hey");
    EXPECT_EQ(vst->tracks[9].name, "<>");
    // Its click-track item has a source Porterly does not read; it also holds a text item, a
    // named MIDI item, a region, a folder and sends, none of which the session can hold.
    EXPECT_EQ(vst->notes,
              (std::vector<Entry>{
                  {Element::audio_regions, Fate::lost,
                   "1 item uses a source that Porterly cannot read (only WAV files and MIDI are read), so it was left "
                   "out."},
                  {Element::audio_regions, Fate::lost, "1 empty or text item has no audio or MIDI, so it was left out."},
                  {Element::midi_notes, Fate::approximated, "1 MIDI item name is not carried over."},
                  {Element::markers, Fate::approximated,
                   "1 REAPER region has only its start carried, as a marker; its end is not carried over."},
                  {Element::folders, Fate::lost,
                   "1 folder track becomes a plain track, so its volume, pan and effects no longer reach the tracks "
                   "inside it."},
                  {Element::routing, Fate::lost, "2 sends between tracks are not carried over."},
              }));
}

}  // namespace
}  // namespace porterly::reaper
