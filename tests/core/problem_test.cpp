/*
 * Checks how a raw failure becomes a user-facing Problem. refuse swaps a known cause for plain
 * words and keeps the raw text in detail, shortens long hex items, and turns numbers into text.
 * shorten_hex_runs, reword_advice and with_detail are each checked on their own with tables of
 * inputs. io_error_text and io_problem are checked against errno values. The TRY macro is checked
 * by chaining small Result-returning helpers, where the first refusal ends the chain.
 */
#include "core/errors/problem.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/errors/result.h"

namespace porterly::core {
namespace {

TEST(Refuse, CleansCauseAndKeepsRawTextInDetail) {
    // The os error text matches a known cause, so message gets plain words and the raw cause moves
    // to detail, while the code stays refused.
    Problem missing = refuse("read audio file", "a.wav", "No such file or directory (os error 2)", "Retry");
    EXPECT_EQ(missing.message, "A file or folder that Porterly needs could not be found");
    EXPECT_EQ(missing.detail, "No such file or directory (os error 2)");
    EXPECT_EQ(missing.code, ProblemCode::refused);
    EXPECT_EQ(code_text(missing.code), "REFUSED");

    // The earlier test wins over the damaged-value markers.
    Problem denied = refuse("read", "x", "Permission denied (os error 13)", "Retry");
    EXPECT_EQ(denied.message, "Porterly is not allowed to open that file or folder");

    // A cause that matches no known text becomes the message itself, and detail stays empty so the
    // raw text is not shown twice.
    Problem unchanged = refuse("read", "x", "could not convert slice to array", "Retry");
    EXPECT_EQ(unchanged.message, "could not convert slice to array");
    EXPECT_EQ(unchanged.detail, "");

    // Invalid UTF-8 in the cause falls in the damaged-value group.
    Problem damaged = refuse("read", "x", "stream did not contain valid UTF-8: invalid utf-8 sequence", "Retry");
    EXPECT_EQ(damaged.message,
              "That file, folder or value could not be used because it is damaged or not what Porterly expected");
}

TEST(Refuse, ShortensLongHexItemsAndJoinsDetails) {
    // 64 hex characters, well past the 16-character threshold that the ShortenHexRuns cases show.
    const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    Problem problem = refuse("check media", digest, "No such file or directory", "Retry");
    // The item keeps its first 8 characters plus "...", and the full digest is added to detail
    // after "; item: ", so nothing is lost.
    EXPECT_EQ(problem.item, "01234567...");
    EXPECT_EQ(problem.detail, "No such file or directory; item: " + digest);

    // A numeric item is accepted and written as its decimal text.
    Problem numbered = refuse("read", std::uint64_t{42}, "bad", "Retry");
    EXPECT_EQ(numbered.item, "42");
}

TEST(ShortenHexRuns, OnlyLongRunsWithALetter) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // By these cases, a run is shortened only when it has at least 16 hex characters and contains
    // a letter. It keeps 8 characters and gains "...", and the text around it, such as "take-" and
    // ".wav", is untouched.
    const Case cases[] = {
        {"12345678901234567890", "12345678901234567890"},     // digits only stay whole
        {"abcdef123456789", "abcdef123456789"},               // 15 characters stay whole
        {"a234567890123456", "a2345678..."},                  // exactly 16 with one letter
        {"take-0123456789ABCDEF0.wav", "take-01234567....wav"},
        {"", ""},
    };
    // The input is streamed on failure so the broken case is named.
    for (const auto& c : cases) EXPECT_EQ(shorten_hex_runs(c.input), c.expected) << c.input;
}

TEST(RewordAdvice, ReplacesKeepTheOriginal) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // By these cases, advice that begins "Keep the original" has that opening clause replaced by
    // "Your project is not changed.". Whatever follows the clause is kept with its first letter
    // upper-cased, while "Keep your originals" does not match and stays whole.
    const Case cases[] = {
        {"Keep the original session and retry", "Your project is not changed. Retry"},
        {"Keep the original project if you need those original gain controls.", "Your project is not changed."},
        {"Keep the original and handoff. Restore unsupported edits, then retry",
         "Your project is not changed. Restore unsupported edits, then retry"},
        {"Keep the original session and export its audio again as 48 kHz WAV or AIFF without compression, then retry",
         "Your project is not changed. Export its audio again as 48 kHz WAV or AIFF without compression, then retry"},
        {"Keep the original media. Restore a complete mono/stereo WAV with the reviewed source sample rate and "
         "encoding, then retry; no output was published",
         "Your project is not changed. Restore a complete mono/stereo WAV with the reviewed source sample rate and "
         "encoding, then retry; no output was published"},
        {"Keep your originals and retry", "Keep your originals and retry"},
        // Full Unicode upper-casing can give more than one character.
        {"Keep the original and ßtart again", "Your project is not changed. SStart again"},
        {"Keep the original and élan", "Your project is not changed. Élan"},
    };
    for (const auto& c : cases) EXPECT_EQ(reword_advice(c.input), c.expected) << c.input;
}

TEST(WithDetail, PutsNewestContextFirst) {
    // An unmatched cause leaves detail empty, so the joined detail below has no leftover part.
    Problem problem = refuse("op", "item", "cause", "advice");
    // Each call puts its context in front of the detail so far, joined by ": ", so adding A and
    // then B gives "B: A".
    problem = with_detail(std::move(problem), "A");
    problem = with_detail(std::move(problem), "B");
    EXPECT_EQ(problem.detail, "B: A");
}

// Each errno maps by its kind to one plain sentence, while display keeps the system text followed
// by "(os error N)".
TEST(IoErrors, PlainTextByKindAndDisplayWithCode) {
    EXPECT_EQ(io_error_text(IoError::from_errno(ENOENT)), "A file or folder that Porterly needs could not be found");
    EXPECT_EQ(io_error_text(IoError::from_errno(EPERM)), "Porterly is not allowed to open that file or folder");
    EXPECT_EQ(io_error_text(IoError::from_errno(EISDIR)),
              "A folder was found where a file was expected, or the other way round");
    EXPECT_EQ(io_error_text(IoError::from_errno(ENAMETOOLONG)), "That file name or location cannot be used");
    // EAGAIN falls in the catch-all wording.
    EXPECT_EQ(io_error_text(IoError::from_errno(EAGAIN)),
              "The computer could not finish working with that file or folder");
    EXPECT_EQ(IoError::from_errno(ENOENT).display(), "No such file or directory (os error 2)");

    // io_problem takes operation, item and advice from the context, and message and detail from
    // the error.
    ReadContext context{"read audio file", "take.wav", "Check the file"};
    Problem problem = io_problem(context, IoError::from_errno(ENOSPC));
    EXPECT_EQ(problem.operation, "read audio file");
    EXPECT_EQ(problem.item, "take.wav");
    EXPECT_EQ(problem.message, "There is not enough free space on that drive");
    EXPECT_EQ(problem.detail, "No space left on device (os error 28)");
}

// Refuses odd values so the TRY chains below have a failure to carry.
Result<int> half(int value) {
    if (value % 2 != 0) return std::unexpected(refuse("halve", "value", "odd", "Use an even number"));
    return value / 2;
}

// TRY returns early with the failing call's Problem: 8 gives 4 and then 2, while 6 gives 3 and the
// second half refuses.
Result<int> quarter(int value) {
    int halved = TRY(half(value));
    return TRY(half(halved));
}

// TRY also works as a plain statement in a Status function, where the value is dropped.
Status must_be_even(int value) {
    TRY(half(value));
    return ok();
}

TEST(Try, PropagatesTheFirstProblem) {
    EXPECT_EQ(quarter(8).value(), 2);
    ASSERT_FALSE(quarter(6).has_value());
    EXPECT_EQ(quarter(6).error().message, "odd");
    EXPECT_TRUE(must_be_even(2).has_value());
    EXPECT_FALSE(must_be_even(3).has_value());
}

}  // namespace
}  // namespace porterly::core
