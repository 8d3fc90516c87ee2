#pragma once
// Small operations the format modules share: character classes, REAPER-safe names,
// reversed four-character codes, Logic's sounding-event test and two set lookups.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace porterly::core {

bool is_ascii_alphanumeric(std::uint8_t byte);
// ASCII letters lowered; every other byte kept.
std::string lower_ascii(std::string_view text);

// Makes a name safe inside REAPER's double quotes; keeps the number of characters.
std::string reaper_safe_text(std::string_view text);

// Reads the bytes last to first, each as the character of that code (Latin-1).
std::string reversed_byte_text(std::span<const std::uint8_t> bytes);

// Logic's native MIDI events are 16-byte records. Advances `records` past the first one that
// sounds and answers whether one was found (then `records` ends up empty when none was).
bool find_next_sounding_event(std::span<const std::uint8_t>& records);

inline bool is_identity_free(const std::set<std::uint16_t>& used, std::uint16_t identity) {
    return !used.contains(identity);
}

template <class Value>
bool lacks_text_key(const std::map<std::string, Value, std::less<>>& map, std::string_view key) {
    return map.find(key) == map.end();
}
template <class Value>
bool lacks_text_key(const std::map<std::string, Value>& map, const std::string& key) {
    return !map.contains(key);
}

}  // namespace porterly::core
