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

struct PlistValue;
// Entries keep the given order; keys are neither sorted nor merged.
using PlistDict = std::vector<std::pair<std::string, PlistValue>>;

struct PlistValue {
    // Only ASCII strings can be written.
    std::variant<std::string, std::uint64_t, double, bool, PlistDict> value;
};

core::Result<ByteBuffer> write_bplist(const PlistValue& top);

// "Alternatives/000/MetaData.plist".
core::Result<ByteBuffer> write_metadata_plist(std::uint64_t track_count, std::uint32_t sample_rate, double tempo);
// "Resources/ProjectInformation.plist".
core::Result<ByteBuffer> write_project_information_plist(bool has_project_folder);

}  // namespace porterly::logic
