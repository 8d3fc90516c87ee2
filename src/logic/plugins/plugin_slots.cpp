/*
 * Turns one plug-in slot body into a PluginEntry. The maker, type and subtype are four-character
 * codes that slot_code reads in reverse from offsets 132, 136 and 140. The two built-in makers get
 * their subtype word as eight hex digits. Every other maker needs printable type and subtype codes
 * and may also carry a property list, which read_slot_settings accepts only when each of its
 * checks passes. The display name comes from that list when it has a usable one, and otherwise
 * from the raw name bytes at 120.
 */
#include "logic/plugins/plugin_slots.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/text/utf8.h"

namespace porterly::logic {

namespace {
// Strips ASCII whitespace from both ends; text that is all blanks becomes empty.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    // The search restarts one byte after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// The text between `open` and `close` after the only occurrence of `key`.
std::optional<std::string_view> value_after(std::string_view text, std::string_view key, std::string_view open,
                                            std::string_view close) {
    // An absent or repeated key gives nothing, and a copy of the key inside another value also
    // counts toward the total.
    if (occurrences(text, key) != 1) return std::nullopt;
    // The opening tag may come anywhere after the key, not only right after it.
    std::string_view rest = text.substr(text.find(key) + key.size());
    std::size_t start = rest.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    rest = rest.substr(start + open.size());
    std::size_t end = rest.find(close);
    if (end == std::string_view::npos) return std::nullopt;
    return rest.substr(0, end);
}

bool integer_matches(std::string_view text, std::string_view key, std::uint32_t expected) {
    // For key "type" this looks for "<key>type</key>" followed by an "<integer>…</integer>" pair.
    auto value = value_after(text, "<key>" + std::string(key) + "</key>", "<integer>", "</integer>");
    if (!value) return false;
    std::string_view number = trimmed(*value);
    bool negative = false;
    // Takes one optional sign, so "-0" still reads as zero, while any other negative value is
    // rejected further down.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    std::uint64_t parsed = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // The digits must fill the whole value, so "12x" fails because `end` stops before the end of
    // the text.
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) return false;
    if (negative && parsed != 0) return false;
    // "4294967296" parses into the 64-bit value but fails here because it is larger than
    // UINT32_MAX.
    return parsed <= UINT32_MAX && parsed == expected;
}
}  // namespace

// Walks from offset+3 back down to offset, so stored bytes "dcba" give "abcd".
std::optional<std::string> slot_code(Bytes body, std::size_t offset) {
    if (body.size() < offset + 4) return std::nullopt;
    std::string code;
    for (std::size_t i = 4; i > 0; --i) {
        const std::uint8_t byte = body[offset + i - 1];
        if (byte < 32 || byte > 126) return std::nullopt;
        code.push_back(static_cast<char>(byte));
    }
    return code;
}

// Compares against the code after it has been reversed, as slot_code returns it.
bool is_built_in_maker(std::string_view maker) { return maker == "EMAG" || maker == "CLEM"; }

Bytes slot_name_bytes(Bytes body) {
    // A body of 120 bytes or fewer has no name field, so the result is empty.
    if (body.size() <= 120) return {};
    // Takes fewer than 12 bytes when the body ends first; a 125-byte body gives 5.
    Bytes field = body.subspan(120, std::min<std::size_t>(12, body.size() - 120));
    auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    return field.first(static_cast<std::size_t>(zero - field.begin()));
}

// Reads offsets 4 and 151 without checking the size, so the body must hold at least
// slot_header_size bytes, as read_plugin_entry makes sure.
core::PluginRole slot_role(Bytes body) {
    if (*core::load_le<std::uint16_t>(body, 4) == 2) return core::PluginRole::midi_effect;
    return (body[151] & 0x08) != 0 ? core::PluginRole::instrument : core::PluginRole::audio_effect;
}

std::optional<SlotSettings> read_slot_settings(Bytes body) {
    // The 32-bit word at 152 must equal the number of bytes from 172 on; a 300-byte body needs 128
    // there.
    if (body.size() <= 171 || *core::load_le<std::uint32_t>(body, 152) != body.size() - 172) return std::nullopt;
    std::string_view text = as_text(body.subspan(172));
    if (!core::is_utf8(text) || !text.starts_with("<?xml")) return std::nullopt;
    constexpr std::string_view end_tag = "</plist>";
    const std::size_t end = text.find(end_tag);
    // Uses the first "</plist>", and only whitespace may follow it.
    if (end == std::string_view::npos || !trimmed(text.substr(end + end_tag.size())).empty()) return std::nullopt;
    // Each integer in the list must equal the raw little-endian word at the same offset that
    // slot_code reads as text.
    for (auto [key, offset] : {std::pair{"manufacturer", 132}, std::pair{"type", 136}, std::pair{"subtype", 140}})
        if (!integer_matches(text, key, *core::load_le<std::uint32_t>(body, static_cast<std::uint64_t>(offset))))
            return std::nullopt;
    SlotSettings settings{std::string(text.substr(0, end + end_tag.size())), std::nullopt};
    if (auto name = value_after(text, "<key>name</key>", "<string>", "</string>")) {
        std::string_view shown = *name;
        // Keeps only the part after the first ": ", so "Maker: Synth" becomes "Synth"; a name with
        // "<" or "&" is dropped.
        if (std::size_t colon = shown.find(": "); colon != std::string_view::npos) shown = shown.substr(colon + 2);
        shown = trimmed(shown);
        if (!shown.empty() && shown.find_first_of("<&") == std::string_view::npos) settings.name = std::string(shown);
    }
    return settings;
}

std::optional<core::PluginEntry> read_plugin_entry(Bytes body) {
    // This size guard keeps the reads at 6 and 140 and the ones in slot_role inside the body.
    if (body.size() < slot_header_size) return std::nullopt;
    std::optional<std::string> maker = slot_code(body, 132);
    if (!maker) return std::nullopt;
    core::PluginEntry entry;
    entry.maker = *maker;
    entry.slot = *core::load_le<std::uint32_t>(body, 6);
    entry.switch_state = core::SwitchState::undetermined;
    entry.role = slot_role(body);
    std::optional<std::string> name;
    if (is_built_in_maker(*maker)) {
        char digits[9];
        // Nine bytes hold eight hex digits plus the terminator; 0x1A2B becomes "00001a2b".
        std::snprintf(digits, sizeof digits, "%08x", *core::load_le<std::uint32_t>(body, 140));
        entry.identifier = digits;
        entry.format = core::PluginFormat::built_in;
    } else {
        std::optional<std::string> type = slot_code(body, 136), subtype = slot_code(body, 140);
        // An unprintable type or subtype rejects the whole slot; built-in makers skip this check.
        if (!type || !subtype) return std::nullopt;
        entry.identifier = *type + "/" + *subtype;
        entry.format = core::PluginFormat::audio_unit;
        // A list that fails any check leaves the entry without settings or a name, but the entry
        // is still kept.
        if (std::optional<SlotSettings> settings = read_slot_settings(body)) {
            entry.settings = std::vector<std::uint8_t>(settings->text.begin(), settings->text.end());
            name = settings->name;
        }
    }
    // This fallback always applies to built-in makers. The repaired name is copied into a string
    // before the temporary it points into is destroyed.
    entry.name = name ? *name : std::string(trimmed(core::repair_utf8(as_text(slot_name_bytes(body)))));
    return entry;
}

}  // namespace porterly::logic
