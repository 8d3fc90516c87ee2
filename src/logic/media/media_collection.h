#pragma once
// The audio a reviewed Logic project uses, found beside its bundle, checked against what the
// project records and pinned by digest under names that are safe on any drive. Each audio file
// is read once for its checks and its digest, in blocks.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/result.h"
#include "core/files/file_snapshot.h"
#include "logic/audio/native_audio.h"

namespace porterly::logic {

// What a file looked like when it was hashed: a later look that differs means it changed.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp now, not following a link; nothing when it cannot be looked at.
std::optional<FileStamp> stamp_file(const std::filesystem::path& path);

struct CollectedMedia {
    // The bundle's files under "source.logicx/...", then one per audio file under its portable name.
    std::vector<std::pair<std::filesystem::path, core::FileSnapshot>> snapshots;
    std::map<std::string, std::string> media_by_name;  // NativeFile name -> portable name
    std::vector<FileStamp> stamps;  // one per snapshot, taken before it was hashed
};

// Whether every snapshot's file still has the stamp it had when it was hashed.
bool media_unchanged(const CollectedMedia& media);

// Called after a file's structure was read and before it is hashed; tests change files here.
using BeforeMediaHash = std::function<void(const std::filesystem::path&)>;

core::Result<CollectedMedia> collect_logic_media(const std::filesystem::path& bundle, const NativeAudio& audio,
                                                 const BeforeMediaHash& before_hash = {});

// The relative path itself when it is portable, else "Porterly-media-v1/<sha256>.<extension>".
core::Result<std::string> portable_media_name(std::string_view relative);

}  // namespace porterly::logic
