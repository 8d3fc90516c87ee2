// Publishing a 1 GiB payload of 200 reviewed source files (asset copies: streamed, hashed,
// checked, flushed, journalled, committed) against `cp -r` of the same tree followed by `sync`.
// Both run in the same process, alternating, and the best of each is compared.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/publication/publication.h"
#include "core/bytes/sha256.h"

namespace fs = std::filesystem;
using porterly::core::Payload;

namespace {

constexpr int file_count = 200;
// 1 GiB spread over 200 files.
constexpr std::uint64_t total_bytes = std::uint64_t{1} << 30;
constexpr int rounds = 2;

// Fills the buffer with xorshift steps; only whole 8-byte words are written, so with 5,368,709
// bytes the last 5 stay zero.
std::string file_bytes(int index, std::size_t size) {
    std::string bytes(size, '\0');
    // index + 1 keeps the seed non-zero for index 0; a zero state would stay zero through every
    // shift and xor.
    std::uint64_t state = std::uint64_t{0x9E3779B97F4A7C15u} * static_cast<std::uint64_t>(index + 1);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + i, &state, 8);
    }
    return bytes;
}

Payload make_sources(const fs::path& sources) {
    fs::create_directories(sources / "Audio");
    Payload payload;
    // 1,073,741,824 / 200 rounds down to 5,368,709 bytes, so the files total 24 bytes short of 1
    // GiB.
    const std::size_t size = total_bytes / file_count;
    for (int i = 0; i < file_count; ++i) {
        std::string name = "Audio/take-" + std::to_string(i) + ".wav";
        std::string bytes = file_bytes(i, size);
        std::ofstream(sources / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        porterly::core::InspectedSourceAudio audio;
        audio.path = sources / name;
        audio.size = bytes.size();
        audio.sha256 = porterly::core::sha256_hex(bytes);
        // Keyed by the path relative to the sources folder, with the size and SHA-256 of the bytes
        // written.
        payload.emplace(name, porterly::core::PayloadAssetCopy{audio});
    }
    ::sync();
    return payload;
}

template <class Run>
double seconds_of(Run run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "porterly-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    const Payload payload = make_sources(root / "sources");
    fs::create_directory(root / "dest");

    // Starts far above any real time so the first round's times are taken.
    double best_copy = 1e300;
    double best_publish = 1e300;
    bool failed = false;
    // A failure stops further rounds, yet both cases still run in the round where it happens.
    for (int round = 0; round < rounds && !failed; ++round) {
        const fs::path copied = root / "dest" / ("cp-" + std::to_string(round));
        const fs::path published = root / "dest" / ("published-" + std::to_string(round));
        const std::string command = "cp -r '" + (root / "sources").string() + "' '" + copied.string() + "' && sync";
        // The shell runs cp and then sync; a non-zero status marks the run failed, but its time
        // still enters the minimum.
        best_copy = std::min(best_copy, seconds_of([&] { failed |= std::system(command.c_str()) != 0; }));
        best_publish = std::min(best_publish, seconds_of([&] {
            auto done = porterly::core::publish_without_check(published, payload);
            if (!done) {
                std::fprintf(stderr, "publication failed: %s\n", done.error().message.c_str());
                failed = true;
            }
        }));
        // Removal and sync happen outside both timers, so the next round starts from written-back
        // state.
        fs::remove_all(copied);
        fs::remove_all(published);
        ::sync();
    }
    fs::remove_all(root);
    // On failure nothing is printed beyond any publication message, and the exit status is 1.
    if (failed) return 1;

    // Uses total_bytes, so gib is exactly 1.0 and each rate is 1,024 MiB over the seconds: 2.0 s
    // gives 512 MiB/s.
    const double gib = static_cast<double>(total_bytes) / (1 << 30);
    std::printf("payload: %d files, %.2f GiB\n", file_count, gib);
    std::printf("cp -r + sync:        %.3f s (%.0f MiB/s)\n", best_copy, gib * 1024 / best_copy);
    std::printf("publish_conversion:  %.3f s (%.0f MiB/s)\n", best_publish, gib * 1024 / best_publish);
    std::printf("ratio publish / cp:  %.2f (target at most 1.50)\n", best_publish / best_copy);
    // Always 0; the target is only printed.
    return 0;
}
