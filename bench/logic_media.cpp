// Collecting the media of a Logic bundle that uses 1 GiB of audio (a 512 MiB WAV and a 512 MiB
// AIFF), measured side by side with `sha256sum` of the same two files. Prints the ratio the
// collection must meet: at most 1.3 x sha256sum. The two cases run in interleaved rounds from a
// settled page cache, and the ratio uses the median of the rounds.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "interleaved_rounds.h"
#include "logic/media/media_collection.h"

namespace {

namespace fs = std::filesystem;

// Integer division drops the remainder: 536,870,912 / 6 gives 89,478,485 frames, so each file
// carries 536,870,910 bytes of sound, two short of 512 MiB, and the WAV and AIFF headers both
// state that count.
constexpr std::uint32_t frames = (512u << 20) / 6;  // stereo 24-bit: 6 bytes a frame
constexpr std::uint64_t sound_bytes = std::uint64_t{frames} * 6;

// Set once by make_project, read by every round, and removed by main at the end.
fs::path project;
porterly::logic::NativeAudio audio;

// Writes the low `width` bytes of value, most significant first when big is true and least
// significant first otherwise; 0x0102 with width 2 comes out as 01 02 big-endian and 02 01
// little-endian.
void put(std::FILE* out, std::uint64_t value, int width, bool big) {
    for (int i = 0; i < width; ++i) std::fputc(int(value >> (8 * (big ? width - 1 - i : i)) & 0xFF), out);
}

// Fills the sound in 1 MiB blocks of fresh random words and trims the last write to what remains;
// the fixed seed makes the WAV and the AIFF carry identical sound bytes.
void write_sound(std::FILE* out) {
    std::vector<std::uint64_t> block(1 << 17);
    std::mt19937_64 random(7);
    for (std::uint64_t written = 0; written < sound_bytes;) {
        for (auto& word : block) word = random();
        std::size_t bytes = std::size_t(std::min<std::uint64_t>(block.size() * 8, sound_bytes - written));
        std::fwrite(block.data(), 1, bytes, out);
        written += bytes;
    }
}

std::uint64_t write_wav(const fs::path& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs("RIFF", out);
    // The RIFF size counts "WAVE" (4), the fmt chunk with its header (8 + 16) and the data chunk
    // header (8) before the sound.
    put(out, 4 + 24 + 8 + sound_bytes, 4, false);
    std::fputs("WAVEfmt ", out);
    put(out, 16, 4, false);
    // PCM format, 2 channels, 48,000 frames a second and 288,000 bytes a second, which is 6 bytes
    // a frame.
    put(out, 1, 2, false), put(out, 2, 2, false), put(out, 48'000, 4, false), put(out, 48'000 * 6, 4, false);
    put(out, 6, 2, false), put(out, 24, 2, false);
    std::fputs("data", out);
    put(out, sound_bytes, 4, false);
    write_sound(out);
    std::fclose(out);
    return fs::file_size(path);
}

std::uint64_t write_aiff(const fs::path& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs("FORM", out);
    // The FORM size counts "AIFF" (4), the COMM chunk with its header (8 + 18) and the SSND header
    // with its offset and block size fields (16).
    put(out, 4 + 26 + 16 + sound_bytes, 4, true);
    std::fputs("AIFFCOMM", out);
    put(out, 18, 4, true);
    // COMM holds the channel count, frame count and sample size; the extended-float rate follows.
    put(out, 2, 2, true), put(out, frames, 4, true), put(out, 24, 2, true);
    // 48,000 as an 80-bit extended float.
    const unsigned char rate[10] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    std::fwrite(rate, 1, sizeof rate, out);
    std::fputs("SSND", out);
    put(out, 8 + sound_bytes, 4, true);
    // Offset and block size are both zero, so the sound starts right after this header.
    put(out, 0, 4, true), put(out, 0, 4, true);
    write_sound(out);
    std::fclose(out);
    return fs::file_size(path);
}

void make_project() {
    // mkdtemp replaces the XXXXXX inside the string, so afterwards the string names the created
    // folder; failure aborts before anything is written.
    std::string pattern = (fs::temp_directory_path() / "porterly-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    project = pattern;
    const fs::path bundle = project / "song.logicx";
    fs::create_directories(bundle / "Resources");
    // The audio folder sits beside the bundle, not inside it.
    fs::create_directories(project / "Audio Files");
    // {"HasProjectFolder": true} as a binary property list.
    std::string plist = "bplist00";
    plist += "\xD1\x01\x02";
    plist += "\x5F\x10\x10HasProjectFolder";
    plist += "\x09";
    const char table[] = {8, 11, 30};
    plist.append(table, 3);
    plist += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x03" + std::string(8, '\0') +
             std::string(7, '\0') + "\x1F";
    std::FILE* out = std::fopen((bundle / "Resources/ProjectInformation.plist").c_str(), "wb");
    std::fwrite(plist.data(), 1, plist.size(), out);
    std::fclose(out);

    audio.sample_rate = 48'000;
    // The files are written here, and the loop records their returned sizes, which include the
    // headers.
    for (auto [name, size] : {std::pair{std::string("Take.wav"), write_wav(project / "Audio Files/Take.wav")},
                              std::pair{std::string("Take.aif"), write_aiff(project / "Audio Files/Take.aif")}}) {
        // Each file gets one clip lasting all of its frames.
        audio.files.push_back({name, "Audio Files", size, frames, 48'000, 2, 24});
        porterly::logic::Placement placement;
        placement.name = name;
        placement.media = name;
        placement.duration = frames;
        audio.clips.push_back(placement);
    }
}

void collect(benchmark::State& state) {
    // A round counts only when the collection returns a value; otherwise the case ends through
    // SkipWithError.
    porterly::bench::timed_round(state, "collect", [] { return porterly::logic::collect_logic_media(project / "song.logicx", audio).has_value(); });
    // The byte rate counts only the two files' sound, not their headers.
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * 2 * sound_bytes));
}

void sha256sum(benchmark::State& state) {
    // Single quotes keep the space in "Audio Files" inside one argument; the digests are
    // discarded, so only reading and hashing are timed.
    std::string command = "sha256sum '" + (project / "Audio Files/Take.wav").native() + "' '" +
                          (project / "Audio Files/Take.aif").native() + "' > /dev/null";
    porterly::bench::timed_round(state, "sha256sum", [&] { return std::system(command.c_str()) == 0; });
}

}  // namespace

int main(int argc, char** argv) {
    make_project();
    // One untimed collection runs first, so a bundle the collection refuses ends the run with its
    // reason and exit code 1 instead of failing rounds.
    if (auto check = porterly::logic::collect_logic_media(project / "song.logicx", audio); !check) {
        std::fprintf(stderr, "collection refused: %s (%s)\n", check.error().message.c_str(), check.error().detail.c_str());
        fs::remove_all(project);
        return 1;
    }
    constexpr int rounds = 5;
    for (int round = 1; round <= rounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        // Each registration is one manually timed iteration, so the five pairs alternate sha256sum
        // and collect, each appending one time to its case.
        benchmark::RegisterBenchmark(("sha256sum" + suffix).c_str(), sha256sum)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark(("collect" + suffix).c_str(), collect)->UseManualTime()->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With five times per case the median is the third smallest; a case left without rounds has
    // median 0, which makes the ratio infinite or not a number, and either fails the check below.
    double ratio = porterly::bench::median_seconds("collect") / porterly::bench::median_seconds("sha256sum");
    std::printf("logic media collection / sha256sum: %.2f x (must be at most 1.30)\n", ratio);
    fs::remove_all(project);
    // The exit status carries the verdict: 0 only when the ratio is at most 1.3.
    return ratio <= 1.3 ? 0 : 1;
}
