#pragma once
// The bounded reader of binary property lists ("bplist00"): one key of the top-level
// dictionary, as a scalar. MetaData.plist and ProjectInformation.plist are read this way.

#include <cstdint>
#include <string_view>
#include <variant>

#include "core/errors/result.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

inline constexpr std::size_t bplist_min_size = 40;
inline constexpr std::size_t bplist_max_size = 65'536;
inline constexpr std::uint64_t bplist_max_objects = 4'096;

struct PlistBoolean {
    bool value = false;
    bool operator==(const PlistBoolean&) const = default;
};
struct PlistInteger {
    std::uint64_t value = 0;  // the stored bytes as an unsigned big-endian number
    bool operator==(const PlistInteger&) const = default;
};
struct PlistReal {
    double value = 0.0;
    bool operator==(const PlistReal&) const = default;
};
using PlistScalar = std::variant<PlistBoolean, PlistInteger, PlistReal>;

// The scalar stored under `key` in the top-level dictionary. Every key is decoded, so a damaged
// key or a second copy of the wanted key refuses the file wherever it stands.
core::Result<PlistScalar> read_bplist_value(Bytes plist, std::string_view key);

// An integer of "Alternatives/000/MetaData.plist", refused in the intake's words.
core::Result<std::uint64_t> read_metadata_integer(Bytes metadata, std::string_view key);

// The HasProjectFolder flag of "Resources/ProjectInformation.plist".
core::Result<bool> read_has_project_folder(Bytes project_information);

// The problem of a saved settings file that cannot be read, naming the file.
core::Problem damaged_settings_file(std::string_view operation, std::string_view file_name);

}  // namespace porterly::logic
