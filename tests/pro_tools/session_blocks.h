#pragma once
// Ready-made blocks of the session layout for the builder (session_builder.h): the document
// fields and the audio catalog. Each takes the values a test varies and fills the rest.

#include <cstdint>
#include <string>
#include <vector>

#include "pro_tools/session_builder.h"

namespace porterly::pro_tools::testing {

// The 93-byte constant tempo payload.
Bytes constant_tempo_payload(double tempo, std::uint32_t ticks_per_quarter, std::uint64_t origin);
Block constant_tempo_block(double tempo = 120.0, std::uint32_t ticks_per_quarter = 960, std::uint64_t origin = 0);
Block sample_rate_block(std::uint32_t rate = 48000);

struct CatalogFile {
    CatalogFile(std::string file, std::string type = "EVAW", std::string in_folder = "")
        : name(std::move(file)), code(std::move(type)), folder(std::move(in_folder)) {}
    std::string name;
    std::string code;    // the 4-byte type code as stored
    std::string folder;  // a folder record before it ("" for none)
};
// The 0x1004 block: one 0x103a folder block whose first record is "Audio Files" (unless
// `first_folder` names another), then one 0x1003 identity per file (identities 1, 2, ...).
Block audio_catalog_block(const std::vector<CatalogFile>& files, std::string first_folder = "Audio Files");

// Sessions made of the document fields and whatever blocks follow.
SessionBuilder basic_session(std::uint32_t rate = 48000, double tempo = 120.0, std::uint32_t ticks_per_quarter = 960,
                             std::uint64_t origin = 0);

}  // namespace porterly::pro_tools::testing
