/*
 * Checks write_reaper_midi_events, which appends a MIDI event to REAPER source text as an E line
 * whose delta counts from the caller's last tick and then moves last to the event's tick. Gaps
 * longer than one line can carry are bridged with filler X blocks, and the source parser reads
 * those back as time. Two kinds of refusal, an event earlier than last and text past the shared
 * project size limit, leave both text and last unchanged. check_project_text_size holds that limit
 * and words its refusal after what filled the text.
 */
#include "reaper/midi_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reaper/midi_source.h"
#include "reaper/project_text.h"

namespace porterly::reaper {
namespace {

// A single filler block whose delta, 2147483647, is as large as one line can carry; the expected
// text must match this literal byte for byte.
const std::string filler = "        <X 2147483647 0 0 0 1 Porterly:time\n          /wFQb3J0ZXJseTp0aW1l\n        >\n";

TEST(ReaperMidiEvents, DeltasLongerThanOneLineGoThroughFillers) {
    struct Case {
        std::uint64_t tick;
        std::string lines;
    };
    // From last = 100: a zero delta writes one line; a delta of exactly largest_line_delta still
    // fits in one E line; one tick more needs a filler and then a delta of 1; 3 ×
    // largest_line_delta + 5 needs three fillers and then a delta of 5.
    const Case cases[] = {
        {100, "        E 0 90 3c 64\n"},
        {100 + largest_line_delta, "        E 2147483647 90 3c 64\n"},
        {100 + largest_line_delta + 1, filler + "        E 1 90 3c 64\n"},
        {100 + 3 * largest_line_delta + 5, filler + filler + filler + "        E 5 90 3c 64\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        std::uint64_t last = 100;
        ASSERT_TRUE(write_reaper_midi_events(text, last, c.tick, 0x90, 60, 100));
        EXPECT_EQ(text, c.lines);
        EXPECT_EQ(last, c.tick);
    }
}

TEST(ReaperMidiEvents, TheSourceReaderTakesTheFillersBack) {
    std::string text = "        HASDATA 1 960 QN\n";
    std::uint64_t last = 0;
    // The note runs from tick 10 to more than two line deltas later, so fillers sit between its on
    // and off; the reader adds them back to give the length far − 10. Status 0x9f is channel 16.
    std::uint64_t far = 2 * largest_line_delta + 7;
    ASSERT_TRUE(write_reaper_midi_events(text, last, 10, 0x9f, 0x7f, 0x01));
    ASSERT_TRUE(write_reaper_midi_events(text, last, far, 0x8f, 0x7f, 0));
    ASSERT_TRUE(write_reaper_midi_events(text, last, far, 0xb0, 123, 0));
    auto source = parse_reaper_midi_source(text_lines(text), true);
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->notes, (std::vector<ReaperNote>{{10, far - 10, 16, 127, 1}}));
}

TEST(ReaperMidiEvents, EarlierEventsAreRefused) {
    std::string text;
    std::uint64_t last = 500;
    // An event one tick before last is refused under the reading operation's name, with nothing
    // appended.
    auto refused = write_reaper_midi_events(text, last, 499, 0x90, 60, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().operation, "read REAPER MIDI");
    EXPECT_EQ(refused.error().item, "event time");
    EXPECT_EQ(refused.error().message, "MIDI events are not time-ordered");
    EXPECT_EQ(last, 500u);
    EXPECT_TRUE(text.empty());
}

TEST(ReaperMidiEvents, TextPastTheSharedLimitIsRefused) {
    // The project text held in this text, or mostly in pieces written before it.
    for (std::size_t before : {std::size_t{0}, project_text_limit}) {
        std::string text(project_text_limit - before, 'x');
        std::uint64_t last = 0;
        // At the limit one more line still goes in; past it nothing does.
        ASSERT_TRUE(write_reaper_midi_events(text, last, 0, 0x90, 60, 1, before));
        std::size_t size = text.size();
        auto refused = write_reaper_midi_events(text, last, 1, 0x80, 60, 0, before);
        ASSERT_FALSE(refused) << before;
        EXPECT_EQ(refused.error().operation, "write REAPER project");
        EXPECT_EQ(refused.error().item, "notes");
        EXPECT_EQ(refused.error().advice, "Convert it with fewer tracks, or in shorter parts");
        // The detail reports before + size, the total across all pieces, not the length of this
        // piece alone.
        EXPECT_TRUE(refused.error().detail.starts_with("The project text reached " + std::to_string(before + size) +
                                                       " bytes, the shared limit"))
            << refused.error().detail;
        EXPECT_EQ(text.size(), size);
    }
}

TEST(ReaperProjectText, PastTheLimitTheRefusalNamesWhatFilledIt) {
    // Text of exactly project_text_limit bytes passes and one byte more fails; the what argument
    // picks the message and the advice.
    std::string text(project_text_limit, 'x');
    EXPECT_TRUE(check_project_text_size(text, "markers"));
    text.push_back('x');
    struct Case {
        std::string_view what, message, advice;
    };
    for (const Case& c : {Case{"markers", "This session has more markers than Porterly can put in one REAPER project. "
                                          "Nothing was written, and your source is unchanged",
                               "Convert it with fewer markers, or in shorter parts"},
                          Case{"notes", "This session has more notes than Porterly can put in one REAPER project. "
                                        "Nothing was written, and your source is unchanged",
                               "Convert it with fewer tracks, or in shorter parts"}}) {
        auto refused = check_project_text_size(text, c.what);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().item, c.what);
        EXPECT_EQ(refused.error().message, c.message);
        EXPECT_EQ(refused.error().advice, c.advice);
    }
}

}  // namespace
}  // namespace porterly::reaper
