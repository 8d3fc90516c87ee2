#include "reaper/project_file.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/bounded_read.h"
#include "reaper/project_text.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

core::Problem refuse_reaper_project(std::string_view item, std::string_view message) {
    return core::refuse(convert_project_operation, item, message, convert_project_advice);
}

bool is_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        // Runs of ASCII, eight bytes at a time.
        if (size - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + at, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                at += 8;
                continue;
            }
        }
        unsigned lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;   // overlong
            if (lead == 0xed) high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;   // overlong
            if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
        } else {
            return false;
        }
        if (size - at < length) return false;
        unsigned second = data[at + 1];
        if (second < low || second > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if ((data[at + i] & 0xc0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

core::Result<std::string> read_reaper_project_text(const std::filesystem::path& project) {
    std::string text = TRY(core::read_bounded_file(project, read_project_operation, read_project_advice));
    if (!is_utf8(text))
        return std::unexpected(refuse_reaper_project(project.string(), "This project is not readable text"));
    return text;
}

ProjectTempo read_project_tempo(std::string_view text) {
    ProjectTempo tempo;
    TokenizedLines lines(text);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        if (tokens.empty()) continue;
        if (tokens.front() == "<TRACK") break;
        if (tokens.front() != "TEMPO") continue;
        NumberValue bpm = token_number(tokens, 1);
        tempo = bpm.present ? ProjectTempo{bpm.value, true} : ProjectTempo{};
    }
    return tempo;
}

core::Result<core::TimingSet> read_reaper_timing(const std::filesystem::path& project) {
    std::string text = TRY(read_reaper_project_text(project));
    return read_reaper_tempo_map(text);
}

}  // namespace porterly::reaper
