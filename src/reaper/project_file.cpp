/*
 * Reads and checks the project text that the REAPER source operations share, and takes the
 * starting tempo and the timing out of it. read_reaper_project_text gets the text through the
 * shared bounded read and checks it is UTF-8. It remembers the last text it checked, so a repeated
 * read of the same shared string skips the scan. read_reaper_timing chains that read with the
 * tempo map parser.
 */
#include "reaper/project_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/files/bounded_read.h"
#include "core/text/utf8.h"
#include "reaper/project_text.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

core::Problem refuse_reaper_project(std::string_view item, std::string_view message) {
    return core::refuse(convert_project_operation, item, message, convert_project_advice);
}

core::Problem refuse_reaper_write(std::string_view item, std::string_view message, std::string_view advice) {
    return core::refuse(convert_project_operation, item, message, advice);
}

core::Result<core::SharedText> read_reaper_project_text(const std::filesystem::path& project) {
    core::SharedText text = TRY(core::read_bounded_file_once(project, read_project_operation, read_project_advice));
    // The shared read answers every operation with the same text: it is checked once.
    static std::mutex lock;
    static std::weak_ptr<const std::string> checked;
    std::lock_guard guard(lock);
    // The weak pointer does not keep the text alive. A match needs the very same shared string, so
    // a text read again into a new string is checked again.
    if (checked.lock() == text) return text;
    if (!core::is_utf8(*text))
        return std::unexpected(refuse_reaper_project(project.string(), "This project is not readable text"));
    checked = text;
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
        // A later unreadable TEMPO line resets to the default rather than keeping an earlier
        // readable value.
        tempo = bpm.present ? ProjectTempo{bpm.value, true} : ProjectTempo{};
    }
    return tempo;
}

core::Result<core::TimingSet> read_reaper_timing(const std::filesystem::path& project) {
    core::SharedText text = TRY(read_reaper_project_text(project));
    return read_reaper_tempo_map(*text);
}

}  // namespace porterly::reaper
