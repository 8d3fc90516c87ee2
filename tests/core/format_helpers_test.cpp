/*
 * Tests small path, program-name, refusal, MIDI-time and text helpers. Many are step functions
 * over a span or string: each next call consumes one item and returns it, or returns nullopt.
 * Nullopt comes either at the end or at the first bad item; on a bad item a ProblemSlot, IoError
 * or flag is filled. Callers loop while a value comes back, then check the slot to tell a clean
 * end from a refusal.
 */
#include <gtest/gtest.h>

#include "core/time/midi_time.h"
#include "core/files/portable_paths.h"
#include "core/adapters/programs.h"
#include "core/errors/refusals.h"
#include "core/text/text_services.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

TEST(ValidateRelativePath, PortableFormsOnly) {
    // Dots at the start or in the middle of a segment are accepted.
    for (const char* accepted : {"Audio Files/take.wav", ".hidden/a", "a.b/c.d", "x"})
        EXPECT_TRUE(validate_relative_path(accepted).has_value()) << accepted;
    // Refused inputs cover: empty, absolute, an empty segment, dot segments, a segment ending in
    // dot or space before a slash, a backslash, a drive-like colon, a trailing slash and a final
    // segment ending in dot.
    for (const char* refused : {"", "/abs", "a//b", "./a", "a/..", "a./b", "a /b", "a\\b", "c:d", "a/", "a/b."}) {
        auto result = validate_relative_path(refused);
        ASSERT_FALSE(result.has_value()) << refused;
        EXPECT_EQ(result.error().message, "Not a portable relative package path");
        EXPECT_EQ(result.error().operation, "validate output path");
    }
}

TEST(PathSteps, PortableFilesStopAtTheFirstBadPath) {
    const ListedFile files[] = {{"a/x.wav", "x"}, {"../y.wav", "y"}, {"z.wav", "z"}};
    std::span<const ListedFile> remaining(files);
    ProblemSlot slot;
    // The first call joins the valid relative path onto the base. The second meets "../y.wav",
    // returns nullopt and records that relative path as the problem item, so z.wav is never
    // reached.
    auto first = next_portable_file_path(remaining, "/base", slot);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->path, "/base/a/x.wav");
    EXPECT_FALSE(next_portable_file_path(remaining, "/base", slot).has_value());
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->item, "../y.wav");
}

TEST(PathSteps, EncodedSegments) {
    // Each segment is percent-encoded: the space becomes %20, the trailing dot %2E, and the two
    // UTF-8 bytes of é become %C3%A9. The inner dot of a.b is kept.
    std::string_view path = "My Song./a.b/\u00e9";
    std::vector<std::string> segments;
    while (auto segment = next_encoded_path_segment(path)) segments.push_back(*segment);
    EXPECT_EQ(segments, (std::vector<std::string>{"My%20Song%2E", "a.b", "%C3%A9"}));
}

TEST(PathSteps, NativeComponentsRefuseNonUtf8) {
    ProblemSlot slot;
    // Components come back as written: the root as "/" and ".." unresolved.
    NativePathComponents components("/a/../b", "item");
    std::vector<std::string> seen;
    while (auto component = components.next(slot)) seen.push_back(*component);
    EXPECT_EQ(seen, (std::vector<std::string>{"/", "a", "..", "b"}));
    EXPECT_FALSE(slot.has_value());

    // 0xFF can never occur in UTF-8, so the third component ends the walk. The components before
    // it are still returned, and the slot records the problem under the native media operation.
    NativePathComponents bad(std::string("/ok/\xff"), "song.logicx");
    EXPECT_EQ(bad.next(slot), "/");
    EXPECT_EQ(bad.next(slot), "ok");
    EXPECT_FALSE(bad.next(slot).has_value());
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->message, "Non-UTF8 native path");
    EXPECT_EQ(slot->operation, "resolve native Logic media");
}

TEST(PathSteps, MissingFilesAndDirectoryNames) {
    porterly::testing::TempDir temp;
    porterly::testing::write_file(temp / "Audio/a.wav", "x");
    const ListedMediaFile files[] = {{"a.wav", "Audio"}, {"b.wav", "Audio"}};
    std::span<const ListedMediaFile> remaining(files);
    // a.wav exists under Audio, so the first call skips it and returns b.wav, the first listed
    // file not on disk; the next call finds the span used up.
    EXPECT_EQ(next_missing_listed_file(remaining, temp.path()), "b.wav");
    EXPECT_FALSE(next_missing_listed_file(remaining, temp.path()).has_value());

    // The only entry is the Audio folder made by write_file. A clean end leaves error unset, while
    // a folder that cannot be opened ends at once with a not_found IoError.
    DirectoryEntryNames names(temp.path());
    std::optional<IoError> error;
    EXPECT_EQ(names.next(error), "Audio");
    EXPECT_FALSE(names.next(error).has_value());
    EXPECT_FALSE(error.has_value());

    DirectoryEntryNames missing(temp / "nope");
    EXPECT_FALSE(missing.next(error).has_value());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, IoErrorKind::not_found);
}

TEST(Programs, NamesAndExtensions) {
    // Known lowercase ids map to display names. Unknown ids, including a known id in other letter
    // case, come back unchanged and have no extensions.
    EXPECT_EQ(program_display_name("pro_tools"), "Pro Tools");
    EXPECT_EQ(program_display_name("logic"), "Logic Pro");
    EXPECT_EQ(program_display_name("REAPER"), "REAPER");
    EXPECT_EQ(program_display_name("Logic"), "Logic");
    EXPECT_EQ(program_extensions("live"), std::vector<std::string>{"als"});
    EXPECT_TRUE(program_extensions("other").empty());
}

TEST(Refusals, FixedOperationAndRewordedAdvice) {
    // Each refuse_* helper fills in its fixed operation, item or advice itself, so callers pass
    // only the parts that vary.
    Problem comp = refuse_comp_conversion("take 1", "Join source window exceeds the source clock");
    EXPECT_EQ(comp.operation, "convert Pro Tools comp");
    EXPECT_EQ(comp.advice,
              "Your project is not changed. Restore the specific source assignment or file identified here, then "
              "retry into a fresh output folder; no incomplete project was published");
    EXPECT_EQ(refuse_new_midi_track("A new track index address is missing").item, "new MIDI track");
    EXPECT_EQ(refuse_native_logic_midi("note", "x").advice,
              "Your project is not changed. Restore unsupported edits, or explicitly select the basic-note profile "
              "before conversion; that profile does not transfer opaque per-note attributes. Retry to a fresh output");
}

TEST(MidiTime, OffsetsStayInRange) {
    // Results below zero or above UINT64_MAX are refused rather than wrapped, while 5 + -5 = 0 and
    // UINT64_MAX + 0 are still in range.
    EXPECT_FALSE(offset_midi_time(5, -6).has_value());
    EXPECT_EQ(offset_midi_time(UINT64_MAX, 0).value(), UINT64_MAX);
    EXPECT_FALSE(offset_midi_time(UINT64_MAX, 1).has_value());
    EXPECT_EQ(offset_midi_time(5, -5).value(), 0u);

    const OffsetMidiEvent events[] = {{10, 7, 1}, {-100, 0, 0}};
    std::span<const OffsetMidiEvent> remaining(events);
    ProblemSlot slot;
    // Each event is placed at base plus offset, 50 + 10 = 60, with its other two fields carried
    // through. The second event's 50 - 100 would be negative, so the walk stops and the slot
    // records the range problem.
    EXPECT_EQ(next_reversible_midi_time(remaining, 50, "region", slot), (TimedMidiEvent{60, 7, 1}));
    EXPECT_FALSE(next_reversible_midi_time(remaining, 50, "region", slot).has_value());
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->operation, "convert native Logic round trip");
    EXPECT_EQ(slot->message, midi_time_range_text);

    struct ReturnedNote {
        std::int64_t offset;
        int key;
    };
    const ReturnedNote notes[] = {{-1, 60}};
    std::span<const ReturnedNote> note_span(notes);
    ProblemSlot note_slot;
    // A note at offset -1 from time 0 would be negative, so it is refused with the item "note".
    EXPECT_FALSE(next_native_note_time(note_span, 0, note_slot).has_value());
    ASSERT_TRUE(note_slot.has_value());
    EXPECT_EQ(note_slot->item, "note");
}

TEST(TextServices, CleanNamesBypassLinesAndFiniteNumbers) {
    EXPECT_EQ(clean_reaper_name("Lead Vox"), (std::pair<std::string, bool>{"Lead Vox", false}));
    // A double quote is replaced by a single quote, and the flag reports that the name had to
    // change.
    EXPECT_EQ(clean_reaper_name("a\"b"), (std::pair<std::string, bool>{"a'b", true}));

    // The bare keyword line at index 1 and the lone "BYPASS" are not matches; only the line with
    // values, at index 2, is.
    EXPECT_EQ(find_bypass_line({"<VST", "BYPASS", "  BYPASS 0 0"}), 2u);
    EXPECT_FALSE(find_bypass_line({"BYPASS"}).has_value());

    bool failed = false;
    // Tokens are separated by whitespace and may carry a sign or exponent. Any infinite, NaN,
    // overflowing (1e999), non-numeric, double-signed or sign-only token sets failed and ends the
    // sequence.
    FiniteNumbers numbers("  1 -2.5 +3e2 ");
    std::vector<double> values;
    while (auto value = numbers.next(failed)) values.push_back(*value);
    EXPECT_FALSE(failed);
    EXPECT_EQ(values, (std::vector<double>{1.0, -2.5, 300.0}));
    for (const char* bad : {"1 inf", "nan", "1e999", "x", "+-1", "+"}) {
        bool bad_failed = false;
        FiniteNumbers bad_numbers(bad);
        while (bad_numbers.next(bad_failed)) {
        }
        EXPECT_TRUE(bad_failed) << bad;
    }
}

}  // namespace
}  // namespace porterly::core
