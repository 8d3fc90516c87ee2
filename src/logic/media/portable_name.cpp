/*
 * Decides whether a relative media path can be used as it stands on any drive, and otherwise
 * builds a fixed-form name from its SHA-256 digest. portable_media_name first checks the whole
 * path with core::validate_relative_path, then tests each '/'-separated part for control
 * characters, reserved punctuation and reserved device names. A path that fails any test becomes
 * "Porterly-media-v1/<digest>.<extension>". The original extension is kept only when it is plain
 * letters and digits.
 */
#include <algorithm>
#include <array>

#include "core/bytes/sha256.h"
#include "core/files/portable_paths.h"
#include "logic/media/media_collection.h"

namespace porterly::logic {

namespace {
bool has_forbidden_character(std::string_view part) {
    // Characters are judged by code point: C0 and C1 controls and the reserved punctuation.
    for (std::size_t i = 0; i < part.size(); ++i) {
        auto byte = static_cast<unsigned char>(part[i]);
        // Bytes below 32 and 127 are the C0 controls and DEL.
        if (byte < 32 || byte == 127 || std::string_view("\"*<>?|").find(static_cast<char>(byte)) != std::string_view::npos)
            return true;
        // In UTF-8, 0xC2 followed by 0x80 to 0x9F encodes U+0080 to U+009F, the C1 controls, so
        // "\xC2\x85" is refused while other two-byte characters pass.
        if (byte == 0xC2 && i + 1 < part.size()) {
            auto next = static_cast<unsigned char>(part[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool is_reserved_device_name(std::string_view part) {
    // The stem runs up to the first dot, so "con.wav" and "Con.tar.gz" both give CON; with no dot,
    // find returns npos and the whole part is taken.
    std::string stem(part.substr(0, part.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    // Only COM1 to COM9 and LPT1 to LPT9 match, so "COM0" and "COM10" stay portable.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

std::string fallback_extension(std::string_view relative) {
    // When there is no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the
    // last part.
    std::string_view last = relative.substr(relative.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    // A name with no dot, or only a leading one such as ".wav", gets "audio"; "Take 1.WAV" keeps
    // "WAV", while "x.w-v" or "a." falls back to "audio".
    if (dot == std::string_view::npos || dot == 0) return "audio";
    std::string_view extension = last.substr(dot + 1);
    bool plain = !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    return plain ? std::string(extension) : "audio";
}
}  // namespace

core::Result<std::string> portable_media_name(std::string_view relative) {
    bool portable = core::validate_relative_path(relative).has_value();
    // The bound start <= size lets a trailing '/' produce a final empty part; once the last part
    // is tested, start becomes size + 1 and the loop ends, so "a/b" tests "a" and then "b".
    for (std::size_t start = 0; portable && start <= relative.size();) {
        std::size_t end = std::min(relative.find('/', start), relative.size());
        std::string_view part = relative.substr(start, end - start);
        if (has_forbidden_character(part) || is_reserved_device_name(part)) portable = false;
        start = end + 1;
    }
    if (portable) return std::string(relative);
    // The digest covers the whole relative path, so two different unportable paths with the same
    // file name get different names; the result is validated like any other path.
    std::string fallback = "Porterly-media-v1/" + core::sha256_hex(relative) + "." + fallback_extension(relative);
    TRY(core::validate_relative_path(fallback));
    return fallback;
}

}  // namespace porterly::logic
