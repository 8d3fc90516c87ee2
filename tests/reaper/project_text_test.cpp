/*
 * Checks the text layer that cuts REAPER project text into lines, white-space separated tokens,
 * quoted values, numbers and nested chunk bodies, using small literal inputs and the sample
 * project files. Each test feeds string views into one helper and compares the views or optional
 * values it returns, so a change to line endings, white space or quote rules shows up here first.
 * The last test runs random texts through both the reference walk (TextLines with
 * split_into_tokens) and the one-pass TokenizedLines, and requires the same lines, tokens and
 * positions from both.
 */
#include "reaper/project_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

using Views = std::vector<std::string_view>;

TEST(TextLines, LineFeedsCarriageReturnsAndTheLastLine) {
    // Only the one CR right before an LF belongs to the line ending. An empty text gives no lines
    // and a lone LF gives one empty line, so nothing after the last LF counts as a line unless it
    // holds characters.
    EXPECT_EQ(text_lines("a\r\nb\r\n"), (Views{"a", "b"}));
    EXPECT_EQ(text_lines("a\nb"), (Views{"a", "b"}));
    // A last line without LF keeps its CR; its trimmed text loses it.
    EXPECT_EQ(text_lines("a\r\nb\r"), (Views{"a", "b\r"}));
    EXPECT_EQ(trim_white_space("b\r"), "b");
    // Only one CR goes with the LF; a CR inside a line stays.
    EXPECT_EQ(text_lines("a\r\r\nx\ry\n\n"), (Views{"a\r", "x\ry", ""}));
    EXPECT_EQ(text_lines(""), Views{});
    EXPECT_EQ(text_lines("\n"), (Views{""}));
}

TEST(Tokens, UnicodeWhiteSpaceSeparatesAndQuotedBlanksDoNot) {
    // Blanks inside double quotes still split tokens at this layer. Quoted values are read whole
    // by the rest-of-line readers such as name_value.
    EXPECT_EQ(split_into_tokens("  NAME \"two words\"\t"), (Views{"NAME", "\"two", "words\""}));
    // No-break, ideographic, thin, next-line and narrow no-break spaces all separate tokens, like
    // ASCII blanks.
    EXPECT_EQ(split_into_tokens("a\u00a0b\u3000c\u2009d\u0085e\u202f"), (Views{"a", "b", "c", "d", "e"}));
    // Letters that share a lead byte with a space are not spaces.
    EXPECT_EQ(split_into_tokens("\u00e9\u2010x \u2030"), (Views{"\u00e9\u2010x", "\u2030"}));
    EXPECT_EQ(split_into_tokens(" \t \v\f"), Views{});
    // first_token skips leading blanks and stops at the next blank, so a chunk opener comes back
    // with its '<' and without its arguments.
    EXPECT_EQ(first_token("   <TRACK {A}"), "<TRACK");
    EXPECT_EQ(trim_white_space("\u2003 x y \u00a0"), "x y");
    // white_space_length gives the byte length of the white space at an offset, here the three
    // UTF-8 bytes of the line separator. A sequence that is cut before its last byte counts as no
    // white space.
    EXPECT_EQ(white_space_length("\u2028", 0), 3u);
    EXPECT_EQ(white_space_length("\xe2\x80", 0), 0u);  // cut short
}

TEST(ChunkBody, NestedChunksBelongToTheBody) {
    std::string text =
        "<ITEM\r\n"
        "  POSITION 1\r\n"
        "  <SOURCE WAVE\r\n"
        "    FILE \"a.wav\"\r\n"
        "   >  \r\n"
        "  > trailing\r\n"
        " >\r\n"
        "NEXT\r\n";
    TextLines lines(text);
    // After next(), position() is the offset just past "<ITEM\r\n", which is where the body
    // starts.
    ASSERT_TRUE(lines.next());
    // The "   >  " line closes the nested SOURCE because its trimmed text is ">", and the " >"
    // line closes ITEM. body.text stops before that closer, and body.next points at the line after
    // it.
    ChunkBody body = collect_chunk_body(text, lines.position());
    EXPECT_TRUE(body.closed);
    // "> trailing" closes nothing: its trimmed text is not ">".
    EXPECT_EQ(text_lines(body.text),
              (Views{"  POSITION 1", "  <SOURCE WAVE", "    FILE \"a.wav\"", "   >  ", "  > trailing"}));
    // next is an offset into the whole text, not into the body.
    EXPECT_EQ(std::string_view(text).substr(body.next), "NEXT\r\n");
}

TEST(ChunkBody, UnclosedChunkRunsToTheEnd) {
    std::string text = "<ITEM\nA 1\n<SOURCE\n>\nB 2";
    // Offset 6 is just past "<ITEM\n". The nested SOURCE pair is balanced, so no line closes ITEM,
    // the body runs to the end, and its last line has no LF.
    ChunkBody body = collect_chunk_body(text, 6);
    EXPECT_FALSE(body.closed);
    EXPECT_EQ(text_lines(body.text), (Views{"A 1", "<SOURCE", ">", "B 2"}));
    EXPECT_EQ(body.next, text.size());
}

TEST(Quotes, OnlyTheEnclosingPairOfTheOpeningQuoteIsRemoved) {
    // A value that opens with a double quote, apostrophe or back-quote loses that mark only when
    // the same mark ends it. Inner marks of any kind stay, and a backslash is not an escape.
    EXPECT_EQ(strip_quotes("\"a \"b\" c\""), "a \"b\" c");
    EXPECT_EQ(strip_quotes("\"open"), "\"open");
    // A lone mark is both first and last character but no pair, so it stays.
    EXPECT_EQ(strip_quotes("\""), "\"");
    EXPECT_EQ(strip_quotes("\"\""), "");
    EXPECT_EQ(strip_quotes("a\\b"), "a\\b");
    // REAPER quotes a value holding a double quote with single quotes or back-quotes.
    EXPECT_EQ(strip_quotes("'\"hey'"), "\"hey");
    EXPECT_EQ(strip_quotes("`it's \"x\"`"), "it's \"x\"");
    EXPECT_EQ(strip_quotes("'mixed\""), "'mixed\"");
}

TEST(RestOfLineValues, NameAndFile) {
    EXPECT_EQ(name_value("    NAME \"Lead vocal  take\""), "Lead vocal  take");
    EXPECT_EQ(name_value("NAME Boop"), "Boop");
    EXPECT_EQ(name_value("NAME '\"hey'"), "\"hey");
    EXPECT_EQ(name_value("NAME"), "");
    EXPECT_EQ(name_value("  NAME  "), "");
    // A second blank keeps the quotes: the remainder is not trimmed.
    EXPECT_EQ(name_value("NAME  \"x\""), " \"x\"");
    // A key must equal the whole first token, so NAMES and FILENAME are not read as NAME or FILE.
    EXPECT_EQ(name_value("NAMES x"), std::nullopt);
    // Unlike name_value, file_value drops a run of several blanks before the value, and also the
    // blanks after it, before it strips the quotes.
    EXPECT_EQ(file_value("  FILE   \"media/a b.wav\"  "), "media/a b.wav");
    EXPECT_EQ(file_value("FILE a.wav"), "a.wav");
    EXPECT_EQ(file_value("FILENAME a"), std::nullopt);
}

TEST(Numbers, RealsCountsAndAbsentValues) {
    EXPECT_EQ(parse_real("1e3"), 1000.0);
    EXPECT_EQ(parse_real("-0.5"), -0.5);
    EXPECT_EQ(parse_real("+2"), 2.0);
    EXPECT_EQ(parse_real("120.00000000000000"), 120.0);
    // A leading blank, two signs, a hex prefix or trailing letters each give nullopt, so callers
    // must pass tokens that are already trimmed.
    for (std::string_view bad : {"", "abc", "1.5x", "+-1", "--1", "0x10", " 1"}) {
        EXPECT_EQ(parse_real(bad), std::nullopt) << bad;
    }
    // parse_u32 accepts the full 32-bit range and a plus sign. It refuses one past the maximum
    // instead of wrapping, and refuses negatives and fractions.
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("+7"), 7u);
    for (std::string_view bad : {"-1", "1.5", "4294967296", "", "x"}) {
        EXPECT_EQ(parse_u32(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);

    // token_number reads the token at an index as a real. In "PT 2.5 oops", index 2 fails to parse
    // and index 3 is past the end; both give present false rather than an error.
    Views tokens = split_into_tokens("PT 2.5 oops");
    EXPECT_TRUE(token_number(tokens, 1).present);
    EXPECT_EQ(token_number(tokens, 1).value, 2.5);
    EXPECT_FALSE(token_number(tokens, 2).present);
    EXPECT_FALSE(token_number(tokens, 3).present);
}

TEST(KeyMap, FirstLineOfAKeyWins) {
    KeyMap map;
    std::string text = "POSITION 1.5\nPOSITION 9\nMUTE x\nFADEIN 1 0.25\n";
    // add_key_line files each token list under its first token only when that key is not there
    // yet, so POSITION 9 is ignored.
    for (std::string_view line : text_lines(text)) add_key_line(map, split_into_tokens(line));
    EXPECT_EQ(key_number(map, "POSITION", 0).value, 1.5);
    EXPECT_FALSE(key_number(map, "MUTE", 0).present);
    EXPECT_FALSE(key_number(map, "LENGTH", 0).present);
    // The index counts values after the key: in "FADEIN 1 0.25", index 0 is 1 and index 1 is 0.25.
    EXPECT_EQ(key_number(map, "FADEIN", 1).value, 0.25);
    EXPECT_FALSE(key_number(map, "FADEIN", 2).present);
}

// Every public sample cuts into lines, tokens and balanced chunks.
TEST(SampleProjects, CutWithoutError) {
    // These counts add up over all three samples, so the final checks need more than ten tracks
    // and names across the set, not in each file.
    std::size_t tracks = 0;
    std::size_t names = 0;
    for (std::string name : {"perlence-rpp__empty.RPP", "perlence-rpp__vst.RPP", "perlence-rpp__with_empty_lines.RPP"}) {
        std::string text = testing::read_file(testing::samples_dir() / "rpp" / name);
        TextLines lines(text);
        // The first line of each sample opens the project chunk. Its body must close, and it must
        // end exactly at the end of the file.
        ASSERT_TRUE(lines.next()) << name;
        ChunkBody project = collect_chunk_body(text, lines.position());
        EXPECT_TRUE(project.closed) << name;
        EXPECT_EQ(project.next, text.size()) << name;
        std::size_t tokens_seen = 0;
        for (std::string_view line : text_lines(project.text)) {
            // No body line keeps a trailing CR, so each line ending in the samples is cut whole.
            EXPECT_FALSE(line.ends_with('\r')) << name;
            Views tokens = split_into_tokens(line);
            tokens_seen += tokens.size();
            if (!tokens.empty() && tokens[0] == "<TRACK") ++tracks;
            if (name_value(line)) ++names;
        }
        EXPECT_GT(tokens_seen, 100u) << name;
    }
    EXPECT_GT(tracks, 10u);
    EXPECT_GT(names, 10u);
}

TEST(SampleProjects, NamesQuotedEachWayReadWithoutTheirQuotes) {
    // Names are read from every line of the file, not only the project body. Names holding double
    // quotes must come back with only their enclosing marks removed.
    std::string text = testing::read_file(testing::samples_dir() / "rpp" / "perlence-rpp__vst.RPP");
    std::vector<std::string> names;
    for (std::string_view line : text_lines(text)) {
        if (auto name = name_value(line)) names.emplace_back(*name);
    }
    auto has = [&](std::string_view name) { return std::ranges::find(names, name) != names.end(); };
    EXPECT_TRUE(has("\"hey"));
    EXPECT_TRUE(has("hey\""));
    EXPECT_TRUE(has("|Beep Boop"));
    EXPECT_TRUE(has("0123456789 abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&'()*+,-./:;<=>?@[\\]^_'{|}~"));
}

}  // namespace
}  // namespace porterly::reaper

namespace porterly::reaper {
namespace {

// The one-pass walk gives exactly the lines of TextLines and the tokens of split_into_tokens.
void expect_same_walk(std::string_view text, std::size_t from = 0) {
    TextLines reference(text, from);
    // TokenizedLines returns each line and its tokens through the two out parameters in a single
    // pass.
    TokenizedLines fast(text, from);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (auto expected = reference.next()) {
        ASSERT_TRUE(fast.next(line, tokens));
        // Equal data pointers prove the line is a view into the same bytes at the same place, not
        // just equal text.
        ASSERT_EQ(line.data(), expected->data());
        ASSERT_EQ(line, *expected);
        ASSERT_EQ(tokens, split_into_tokens(*expected));
        // The positions must agree after every line, not only at the end.
        ASSERT_EQ(fast.position(), reference.position());
    }
    // Once the reference walk runs out, the one-pass walk must also report no further line.
    EXPECT_FALSE(fast.next(line, tokens));
}

TEST(TokenizedLines, SameLinesAndTokensAsTheReferenceWalk) {
    expect_same_walk("");
    expect_same_walk("\n");
    expect_same_walk("a\r\nb\r");
    expect_same_walk("  <TRACK {A}\r\n    NAME \"x y\"\r\n  >\r\n");
    // Lines of 63, 64 and 200 letters test lengths on both sides of 64 bytes, and the last line
    // has no LF.
    expect_same_walk(std::string(63, 'x') + "\n" + std::string(64, 'y') + " z\n" + std::string(200, 'w'));
    expect_same_walk("NAME caf\u00e9\u00a0bar\nE 0 90 3c 40\n\u3000x\u2028y\n");
    // Offset 4 falls inside the first line, so both walks must begin with the line " this".
    expect_same_walk("skip this\nA B\nC", 4);

    // Random texts over an alphabet that stresses every edge: window ends, CR, white space
    // of one to three bytes, and letters that share lead bytes with white space.
    const std::vector<std::string> pieces = {"a", "bc", " ", "\t", "\r", "\n", "\r\n", "  ", "\u00a0", "\u00e9",
                                             "\u2003", "\u2010", "\x0b", "\x01", "<X", ">", std::string(40, 'q'),
                                             std::string(70, ' ')};
    // A fixed seed with a 64-bit linear congruential step gives the same 400 texts on every run,
    // so any failure repeats.
    std::uint64_t seed = 12345;
    auto random = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // Only the high bits are used, because the low bits of this kind of generator repeat with
        // short periods.
        return seed >> 33;
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        std::size_t count = random() % 120;
        for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        expect_same_walk(text);
        // The random start offset may fall inside a multi-byte character or between a CR and its
        // LF.
        if (!text.empty()) expect_same_walk(text, random() % text.size());
        // An ASSERT inside expect_same_walk returns only from that helper. The test checks
        // HasFatalFailure here so it can print the failing text and stop.
        if (HasFatalFailure()) {
            ADD_FAILURE() << "text: " << text;
            return;
        }
    }
}

}  // namespace
}  // namespace porterly::reaper
