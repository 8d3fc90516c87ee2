#pragma once
// The session the comp transfer rebuilds from a returned set and its packaged audio, and the
// check that every clip has usable audio behind it.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace porterly::core {

struct PackagedClip {
    std::string identity;
    std::string name;
    std::string audio_file;  // name of its audio file
    std::uint64_t position = 0;
    std::uint64_t duration = 0;
    std::uint64_t source_offset = 0;
};

struct PackagedTrack {
    std::string identity;
    std::vector<PackagedClip> clips;
};

struct PackagedAudioFile {
    std::string name;
    std::uint64_t frames = 0;
    std::uint16_t channels = 0;
};

struct PackagedSession {
    std::vector<PackagedTrack> tracks;
    std::vector<PackagedAudioFile> audio_files;
};

// Nothing when the session is usable, else the message text of the first failure.
std::expected<void, std::string> check_packaged_audio(const PackagedSession& session);

}  // namespace porterly::core
