#pragma once
// Writing REAPER project text: quoted names, numbers in the forms the line templates use, and
// stable GUIDs derived from texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "core/bytes/sha256.h"

namespace porterly::reaper {

// A project text built in pieces of about a megabyte, each held at its own size: a large project
// is never held in a buffer that doubles as it grows, nor in one reserved from a guess.
class TextPieces {
public:
    // The piece being built: text is appended here.
    std::string& text() { return current_; }
    // Ends the piece being built once it holds a megabyte or more.
    void next_piece_if_full();
    // Bytes in the pieces already ended.
    std::size_t written() const { return written_; }
    // Every piece, the last included.
    std::vector<std::string> finish() &&;

private:
    std::vector<std::string> pieces_;
    std::string current_;
    std::size_t written_ = 0;
};

// The name between double quotes, or a refusal when it holds a character that cannot stand
// inside them (controls U+0000..U+001F and U+007F..U+009F, the double quote, the backslash).
// Names made with core::reaper_safe_text always pass.
core::Result<std::string> check_reaper_name(std::string_view name);

// A track or marker name as REAPER saves it: between double quotes, or between apostrophes or
// backticks when the name holds a double quote, as REAPER itself does. Only what no REAPER name
// can hold is changed: control characters become a blank, and a double quote becomes an
// apostrophe in a name that holds all three kinds of quote mark.
struct QuotedName {
    std::string name;    // the name as written, without the quotes
    std::string quoted;  // with them
    bool quote_changed = false;
    bool control_changed = false;
};
QuotedName quote_reaper_name(std::string_view name);

// ASCII a-z to upper case; every other byte unchanged.
std::string uppercase_ascii(std::string_view text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from the first 32 hex digits of a digest, upper case.
std::string guid_from_digest(const core::Sha256Digest& digest);
// The same from the SHA-256 of a text: one text always gives one GUID.
std::string guid_from_digest(std::string_view text);

// Shortest text that reads back as the same double; never an exponent, no fraction for whole
// values, "-" for every negative value including negative zero.
std::string format_real(double value);
// The same appended to a text being built, without a text of its own.
void append_real(std::string& text, double value);
// Exactly `fraction_digits` digits after the point, correctly rounded.
std::string format_fixed(double value, int fraction_digits);
inline std::string format_envelope_time(double seconds) { return format_fixed(seconds, 12); }
inline std::string format_envelope_value(double value) { return format_fixed(value, 17); }
// At least four digits with leading zeros; longer numbers in full.
std::string format_counter(std::uint64_t number);

}  // namespace porterly::reaper
