/*
 * Builds the Problem records that errors are reported as, and turns raw causes into user-facing
 * text. IoError wraps an errno value or a plain message, and display renders it. refuse_texts
 * replaces known low-level phrases with plain sentences, shortens long hex runs, and rewrites
 * advice. It keeps the raw originals in detail whenever the shown text differs from them.
 * with_detail and io_problem put further causes in front of that detail.
 */
#include "core/errors/problem.h"

#include <glib.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace porterly::core {

std::string_view code_text(ProblemCode code) {
    switch (code) {
        case ProblemCode::refused: return "REFUSED";
        case ProblemCode::cancelled: return "CANCELLED";
        case ProblemCode::recovery_required: return "RECOVERY_REQUIRED";
    }
    // Reached only for a value outside the enumerators, which then reads as REFUSED.
    return "REFUSED";
}

namespace {

IoErrorKind kind_of_errno(int code) {
    switch (code) {
        case ENOENT: return IoErrorKind::not_found;
        case EACCES:
        case EPERM: return IoErrorKind::permission_denied;
        case EEXIST: return IoErrorKind::already_exists;
        case ENOTDIR: return IoErrorKind::not_a_directory;
        case EISDIR: return IoErrorKind::is_a_directory;
        case EROFS: return IoErrorKind::read_only;
        case EINVAL: return IoErrorKind::invalid_input;
        case ENAMETOOLONG: return IoErrorKind::invalid_filename;
        case ENOSPC: return IoErrorKind::storage_full;
        case ENOTSUP:
        case ENOSYS: return IoErrorKind::unsupported;
        case EAGAIN: return IoErrorKind::would_block;
        default: return IoErrorKind::other;
    }
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Invalid UTF-8 is returned unchanged. Otherwise only the bytes of the first character go to
// g_utf8_strup, and the rest is appended as it stands.
std::string upper_case_first(std::string_view text) {
    if (text.empty()) return {};
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    const char* first_end = g_utf8_next_char(text.data());
    auto first_length = static_cast<gssize>(first_end - text.data());
    gchar* upper = g_utf8_strup(text.data(), first_length);
    std::string result(upper);
    g_free(upper);
    result.append(text.substr(static_cast<std::size_t>(first_length)));
    return result;
}

}  // namespace

IoError IoError::from_errno(int code) { return IoError{kind_of_errno(code), code, {}}; }

IoError IoError::without_code(IoErrorKind kind, std::string text) { return IoError{kind, 0, std::move(text)}; }

IoError IoError::from_error_code(const std::error_code& code) {
    // Values in the generic and system categories are errno numbers on POSIX, so they keep their
    // kind and code. Any other category keeps only its message, with code 0.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return from_errno(code.value());
    return without_code(IoErrorKind::other, code.message());
}

std::string IoError::display() const {
    if (os_code == 0) return text;
    std::array<char, 256> buffer{};
    // This is the GNU form of strerror_r, which returns a pointer that may or may not point into
    // buffer, so the returned pointer is the one used.
    const char* message = strerror_r(os_code, buffer.data(), buffer.size());
    return std::string(message) + " (os error " + std::to_string(os_code) + ")";
}

std::string display_text(std::uint64_t number) { return std::to_string(number); }

std::string plain_words(std::string_view raw_cause) {
    static constexpr std::array<std::string_view, 17> damaged_markers = {
        "(os error",           "invalid utf-8",          "invalid utf-16",
        "invalid digit",       "cannot parse",           "number too large",
        "number would be zero", "invalid float literal", "out of range integral",
        "unexpected NUL byte", "lock acquisition failed", "cannot make an empty path",
        "failed to fill whole buffer", "invalid Zip archive", "Could not find EOCD",
        "provided string was not", "unexpected end of file",
    };
    // The two specific phrases are checked before the markers. "No such file or directory (os
    // error 2)" contains the marker "(os error" too, but yields the not-found sentence.
    if (raw_cause.find("No such file or directory") != std::string_view::npos)
        return "A file or folder that Porterly needs could not be found";
    if (raw_cause.find("Permission denied") != std::string_view::npos)
        return "Porterly is not allowed to open that file or folder";
    for (std::string_view marker : damaged_markers) {
        if (raw_cause.find(marker) != std::string_view::npos)
            return "That file, folder or value could not be used because it is damaged or not what Porterly expected";
    }
    return std::string(raw_cause);
}

std::string shorten_hex_runs(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_hex(text[i])) {
            result.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        bool has_letter = false;
        while (end < text.size() && is_hex(text[end])) has_letter |= is_letter(text[end++]);
        std::string_view run = text.substr(i, end - i);
        // Only runs of 16 or more hex characters that contain at least one letter are shortened.
        // "0123456789abcdef01" becomes "01234567...", while a run of sixteen decimal digits is
        // kept whole.
        if (run.size() >= 16 && has_letter) {
            result.append(run.substr(0, 8));
            result.append("...");
        } else {
            result.append(run);
        }
        i = end;
    }
    return result;
}

std::string reword_advice(std::string_view advice) {
    constexpr std::string_view prefix = "Keep the original";
    constexpr std::string_view unchanged = "Your project is not changed.";
    // Only advice that begins with the prefix is rewritten. Everything else passes through
    // unchanged.
    if (!advice.starts_with(prefix)) return std::string(advice);
    std::string_view rest = advice.substr(prefix.size());
    std::string_view tail;
    // The tail is what follows the first ". ", or else the first " and ". "Keep the original and
    // retry" gives "Your project is not changed. Retry".
    if (auto stop = rest.find(". "); stop != std::string_view::npos) {
        tail = rest.substr(stop + 2);
    } else if (auto conjunction = rest.find(" and "); conjunction != std::string_view::npos) {
        tail = rest.substr(conjunction + 5);
    }
    if (tail.empty()) return std::string(unchanged);
    return std::string(unchanged) + " " + upper_case_first(tail);
}

Problem refuse_texts(std::string_view operation, std::string raw_item, std::string raw_cause,
                     std::string_view advice) {
    Problem problem;
    problem.message = shorten_hex_runs(plain_words(raw_cause));
    problem.item = shorten_hex_runs(raw_item);
    // Raw texts are kept in detail only when the shown text differs from them. With both changed,
    // detail reads as the raw cause, then "; item: ", then the raw item.
    if (problem.message != raw_cause) problem.detail = raw_cause;
    if (problem.item != raw_item) {
        if (!problem.detail.empty()) problem.detail += "; ";
        problem.detail += "item: " + raw_item;
    }
    problem.operation = std::string(operation);
    problem.advice = reword_advice(advice);
    problem.code = ProblemCode::refused;
    return problem;
}

Problem with_detail(Problem problem, std::string_view text) {
    if (problem.detail.empty()) {
        problem.detail = std::string(text);
    } else {
        // A newer outer text goes in front: "open: read failed" after with_detail(p, "open") where
        // detail was "read failed".
        problem.detail = std::string(text) + ": " + problem.detail;
    }
    return problem;
}

Problem with_io_cause(Problem problem, const IoError& error) { return with_detail(std::move(problem), error.display()); }

std::string io_error_text(const IoError& error) {
    switch (error.kind) {
        case IoErrorKind::not_found: return "A file or folder that Porterly needs could not be found";
        case IoErrorKind::permission_denied: return "Porterly is not allowed to open that file or folder";
        case IoErrorKind::already_exists: return "A folder or file with that name is already there";
        case IoErrorKind::not_a_directory:
        case IoErrorKind::is_a_directory: return "A folder was found where a file was expected, or the other way round";
        case IoErrorKind::read_only: return "That drive is read-only";
        case IoErrorKind::invalid_input:
        case IoErrorKind::invalid_filename: return "That file name or location cannot be used";
        case IoErrorKind::storage_full: return "There is not enough free space on that drive";
        case IoErrorKind::unsupported: return "That drive does not support this kind of save";
        default: return "The computer could not finish working with that file or folder";
    }
}

Problem refuse_in_context(const ReadContext& context, std::string_view message) {
    return refuse(context.operation, context.item, message, context.advice);
}

Problem io_problem(const ReadContext& context, const IoError& error) {
    // The message comes from the error kind alone, and the operating-system wording goes into
    // detail.
    return with_detail(refuse_in_context(context, io_error_text(error)), error.display());
}

}  // namespace porterly::core
