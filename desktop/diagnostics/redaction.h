#pragma once
// Keeps personal paths out of the diagnostics log: home folders, user names and drive names are
// replaced before anything is stored, and long texts are cut.

#include <optional>
#include <string>
#include <string_view>

namespace porterly::desktop {

inline constexpr std::size_t diagnostic_text_limit = 4096;

// Replaces the name after each `prefix` (matched ignoring ASCII case) up to the next "/" or the
// end; the prefix itself stays only when `keep_prefix` is set.
std::string replace_after_prefix(std::string_view text, std::string_view prefix, std::string_view replacement,
                                 bool keep_prefix);

// The home folder becomes "~" where a path boundary follows it; "/Users/<name>" and
// "/home/<name>" become "~"; "/Volumes/<drive>" keeps its prefix and names the drive "[volume]";
// "/media/<user>/<drive>" and "/run/media/<user>/<drive>" become "/media/[volume]" and
// "/run/media/[volume]", so neither the user nor the drive is named.
std::string redact_paths(std::string_view text, const std::optional<std::string>& home);

// At most 4096 characters (Unicode scalar values); a longer text keeps its first 4096 and " [cut]".
std::string cut_long_text(std::string_view text);

// The last non-empty piece between "/" and "\"; the text itself when there is none.
std::string last_path_piece(std::string_view text);

// What the log stores for a text, and for an item (redacted first, so a volume or user name that
// is the last component is never stored).
std::string diagnostic_text(std::string_view text, const std::optional<std::string>& home);
std::string diagnostic_item(std::string_view item, const std::optional<std::string>& home);

}  // namespace porterly::desktop
