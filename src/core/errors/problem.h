#pragma once
// The one error record of the program and the texts a musician reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace porterly::core {

enum class ProblemCode { refused, cancelled, recovery_required };

// "REFUSED", "CANCELLED" or "RECOVERY_REQUIRED".
std::string_view code_text(ProblemCode code);

struct Problem {
    std::string operation;  // what Porterly was doing, lower case, no final stop
    std::string item;       // a path, a name, a number or a fixed word
    std::string message;    // the cause in plain words
    std::string advice;     // the next step for the user
    std::string detail;     // raw texts that cleaning changed, context put in front later
    ProblemCode code = ProblemCode::refused;

    bool operator==(const Problem&) const = default;
};

// Kinds of file-system failure that get their own plain text.
enum class IoErrorKind {
    not_found,
    permission_denied,
    already_exists,
    not_a_directory,
    is_a_directory,
    read_only,
    invalid_input,
    invalid_filename,
    storage_full,
    unsupported,
    would_block,
    unexpected_eof,
    other,
};

// A failed file-system call: the errno it gave (0 when none) and its kind.
struct IoError {
    IoErrorKind kind = IoErrorKind::other;
    int os_code = 0;
    std::string text;  // the message for errors that carry no os code

    static IoError from_errno(int code);
    static IoError without_code(IoErrorKind kind, std::string text);
    static IoError from_error_code(const std::error_code& code);

    // The platform's message, a blank and "(os error N)"; or the text when there is no code.
    std::string display() const;
};

// The operation, item and advice a file read puts into its problems.
struct ReadContext {
    std::string operation;
    std::string item;
    std::string advice;
};

// Display texts of the causes refuse() accepts.
inline std::string display_text(std::string_view text) { return std::string(text); }
inline std::string display_text(const char* text) { return std::string(text); }
inline std::string display_text(const std::string& text) { return text; }
inline std::string display_text(const IoError& error) { return error.display(); }
std::string display_text(std::uint64_t number);
inline std::string display_text(std::uint32_t number) { return display_text(std::uint64_t{number}); }

// The one general constructor: cleans the cause and item into plain words, keeps the raw texts
// it changed in the detail, rewords "Keep the original ..." advice, and sets the code REFUSED.
Problem refuse_texts(std::string_view operation, std::string raw_item, std::string raw_cause,
                     std::string_view advice);

template <class Item, class Cause>
Problem refuse(std::string_view operation, const Item& item, const Cause& cause, std::string_view advice) {
    return refuse_texts(operation, display_text(item), display_text(cause), advice);
}

// Puts a context text in front of the detail ("text: old detail").
Problem with_detail(Problem problem, std::string_view text);
Problem with_io_cause(Problem problem, const IoError& error);

std::string io_error_text(const IoError& error);
Problem refuse_in_context(const ReadContext& context, std::string_view message);
Problem io_problem(const ReadContext& context, const IoError& error);

// The cleaning passes, exposed for the modules that show texts of their own.
std::string plain_words(std::string_view raw_cause);
std::string shorten_hex_runs(std::string_view text);
std::string reword_advice(std::string_view advice);

}  // namespace porterly::core
