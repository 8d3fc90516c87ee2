#pragma once
// UTF-8 checks and repair, through GLib.

#include <string>
#include <string_view>

namespace porterly::core {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF). NUL bytes are allowed: they are characters.
bool is_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, for showing names that are not
// UTF-8; valid text comes back unchanged.
std::string repair_utf8(std::string_view bytes);

}  // namespace porterly::core
