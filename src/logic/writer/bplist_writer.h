#pragma once
// The binary property lists of a new bundle ("bplist00") and the writer behind them.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/result.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

// A named entry rather than std::pair: clang cannot check a pair of an incomplete type.
struct PlistEntry;
// Entries keep the given order; keys are neither sorted nor merged.
using PlistDict = std::vector<PlistEntry>;

struct PlistValue {
    // Only ASCII strings can be written.
    std::variant<std::string, std::uint64_t, double, bool, PlistDict> value;
};

struct PlistEntry {
    PlistEntry(std::string key_text, PlistValue entry_value) : key(std::move(key_text)), value(std::move(entry_value)) {}
    std::string key;
    PlistValue value;
};

core::Result<ByteBuffer> write_bplist(const PlistValue& top);

// "Alternatives/000/MetaData.plist".
core::Result<ByteBuffer> write_metadata_plist(std::uint64_t track_count, std::uint32_t sample_rate, double tempo);
// "Resources/ProjectInformation.plist".
core::Result<ByteBuffer> write_project_information_plist(bool has_project_folder);

}  // namespace porterly::logic
