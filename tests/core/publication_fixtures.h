#pragma once
// Shared fixtures of the publication tests: a payload of each entry kind built from source files
// in a folder, a view of a folder tree, and a run of a publication that a planned fault crashes.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/publication/publication_records.h"
#include "core/bytes/sha256.h"
#include "platform/fault_points.h"
#include "support/temp_dir.h"

namespace porterly::testing {

namespace fs = std::filesystem;

// Source files in `sources` and a payload that copies two of them and writes one from bytes.
inline core::Payload sample_payload(const fs::path& sources) {
    const std::string take(200'000, 'w');
    const std::string media = "media bytes";
    write_file(sources / "take.wav", take);
    write_file(sources / "b.bin", media);

    core::Payload payload;
    core::InspectedSourceAudio audio;
    audio.path = sources / "take.wav";
    audio.sha256 = core::sha256_hex(take);
    audio.size = take.size();
    payload.emplace("Audio/take.wav", core::PayloadAssetCopy{audio});
    payload.emplace("Media/b.bin", core::PayloadSnapshotCopy{sources / "b.bin", {"b.bin", media.size(), core::sha256_hex(media)}});
    payload.emplace("session.rpp", core::PayloadBytes{"<REAPER_PROJECT>\n"});
    return payload;
}

// What sample_payload publishes, as read_tree shows it.
inline std::map<std::string, std::string> sample_tree() {
    return {{"Audio/", ""},
            {"Audio/take.wav", std::string(200'000, 'w')},
            {"Media/", ""},
            {"Media/b.bin", "media bytes"},
            {"session.rpp", "<REAPER_PROJECT>\n"}};
}

// Every file (with its bytes) and folder (with a trailing "/") below `root`; symbolic links as "->".
inline std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), root).native();
        if (it->is_symlink())
            tree[relative] = "->";
        else if (it->is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = read_file(it->path());
    }
    return tree;
}

// The hidden workspaces in a folder.
inline std::vector<fs::path> hidden_workspaces(const fs::path& parent) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(parent))
        if (entry.path().filename().native().starts_with(core::workspace_name_prefix)) found.push_back(entry.path());
    return found;
}

// Runs `body` in a child whose file-system calls follow `plan`; the child's exit status
// (platform::fault_exit_status when the plan ended it).
inline int run_with_fault(const platform::FaultPlan& plan, const std::function<void()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        platform::install_fault_plan(plan);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder with the sample sources, their payload and the destination folder that receives it.
class PublicationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "dest");
        payload = sample_payload(dir / "sources");
        sources_before = read_tree(dir / "sources");
    }
    fs::path output() const { return dir / "dest" / "New Session"; }

    TempDir dir;
    core::Payload payload;
    std::map<std::string, std::string> sources_before;
};

}  // namespace porterly::testing
