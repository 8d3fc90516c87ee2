/*
 * Checks and repairs UTF-8 through GLib. is_utf8 validates each piece between NUL bytes, so
 * embedded NULs pass, and repair_utf8 calls it first to return valid input unchanged.
 */
#include "core/text/utf8.h"

#include <glib.h>

namespace porterly::core {

bool is_utf8(std::string_view bytes) {
    // g_utf8_validate_len stops at NUL like g_utf8_validate; validate between NULs instead.
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t nul = bytes.find('\0', start);
        std::string_view piece = bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start);
        if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr)) return false;
        if (nul == std::string_view::npos) return true;
        // A NUL as the last byte makes start equal the size, so one empty piece is checked before
        // true is returned.
        start = nul + 1;
    }
    return true;
}

std::string repair_utf8(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

}  // namespace porterly::core
