/*
 * Strips personal paths from diagnostic text in a fixed order: the user's home folder first, then
 * the "/users/", "/volumes/", "/run/media/", "/media/" and "/home/" prefixes, matched ignoring
 * ASCII case. The result is then cut to a character limit. An item is also reduced to its last
 * path piece, but only after redaction. Each pass scans left to right and copies unmatched text
 * unchanged.
 */
#include "desktop/diagnostics/redaction.h"

#include <algorithm>

#include "core/text/small_ops.h"

namespace porterly::desktop {

namespace {

bool ends_home(char c) {
    // A home match counts only when it is followed by one of these characters or by the end of the
    // text.
    constexpr std::string_view boundaries = "/ \t\n\"'`:,);.";
    return boundaries.find(c) != std::string_view::npos;
}

std::string replace_home(std::string_view text, std::string_view home) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t found = text.find(home, at);
        if (found == std::string_view::npos) break;
        std::size_t after = found + home.size();
        out.append(text.substr(at, found - at));
        // With home "/home/u", "/home/u/x" becomes "~/x", but "/home/uv" is copied unchanged here
        // and is left for the "/home/" pass.
        if (after == text.size() || ends_home(text[after])) {
            out += '~';
        } else {
            out.append(home);
        }
        at = after;
    }
    // The min guards the substr call in case at has gone past the end.
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

// "/media/<user>/<drive>": the user and the drive name go together, as one "[volume]".
std::string replace_user_drive(std::string_view text, std::string_view prefix) {
    // The prefix is matched against a lowered copy; lowering ASCII keeps every byte position the
    // same, so indices found there apply to the original text.
    std::string low = core::lower_ascii(text);
    std::string out;
    std::size_t at = 0;
    while (true) {
        std::size_t found = low.find(prefix, at);
        if (found == std::string::npos) break;
        std::size_t after = found + prefix.size();
        // "/run/media/" was handled by its own pass; its "/media/" is not a second match.
        bool under_run = prefix == "/media/" && found >= 4 && low.compare(found - 4, 4, "/run") == 0;
        out.append(text.substr(at, after - at));
        if (under_run) {
            at = after;
            continue;
        }
        out += "[volume]";
        std::size_t user_end = text.find('/', after);
        // For example, "/media/u/disk/f" becomes "/media/[volume]/f", and "/media/u" becomes
        // "/media/[volume]".
        std::size_t drive_end = user_end == std::string_view::npos ? user_end : text.find('/', user_end + 1);
        // When no slash follows the drive name, everything to the end of the text is dropped.
        at = drive_end == std::string_view::npos ? text.size() : drive_end;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace

std::string replace_after_prefix(std::string_view text, std::string_view prefix, std::string_view replacement,
                                 bool keep_prefix) {
    std::string low = core::lower_ascii(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        std::size_t found = low.find(prefix, at);
        if (found == std::string::npos) break;
        out.append(text.substr(at, found - at));
        // The kept prefix is copied from the original text, so it keeps its original case, for
        // example "/Volumes/".
        if (keep_prefix) out.append(text.substr(found, prefix.size()));
        out.append(replacement);
        std::size_t name_end = text.find('/', found + prefix.size());
        // For example, "/Users/u/doc" with replacement "~" and keep_prefix false becomes "~/doc".
        at = name_end == std::string_view::npos ? text.size() : name_end;
    }
    out.append(text.substr(at));
    return out;
}

std::string redact_paths(std::string_view text, const std::optional<std::string>& home) {
    std::string out(text);
    // A home of "/" is skipped because it would turn every slash into "~".
    if (home && !home->empty() && *home != "/") out = replace_home(out, *home);
    out = replace_after_prefix(out, "/users/", "~", false);
    out = replace_after_prefix(out, "/volumes/", "[volume]", true);
    out = replace_user_drive(out, "/run/media/");
    out = replace_user_drive(out, "/media/");
    return replace_after_prefix(out, "/home/", "~", false);
}

std::string cut_long_text(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Count lead bytes only, so characters are counted, not bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the lead byte of the 4097th character, so no partial UTF-8 sequence is
        // kept.
        if (characters == diagnostic_text_limit) return std::string(text.substr(0, i)) + " [cut]";
        ++characters;
    }
    return std::string(text);
}

std::string last_path_piece(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '/' || text[end - 1] == '\\')) --end;
        if (end == 0) break;
        std::size_t start = text.find_last_of("/\\", end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        return std::string(text.substr(start, end - start));
    }
    // A text made only of separators, such as "//", or an empty text, is returned as it is.
    return std::string(text);
}

std::string diagnostic_text(std::string_view text, const std::optional<std::string>& home) {
    return cut_long_text(redact_paths(text, home));
}

std::string diagnostic_item(std::string_view item, const std::optional<std::string>& home) {
    // Because redaction runs before the last piece is taken, "/media/u/disk" becomes "[volume]"
    // and not "disk".
    return cut_long_text(last_path_piece(redact_paths(item, home)));
}

}  // namespace porterly::desktop
