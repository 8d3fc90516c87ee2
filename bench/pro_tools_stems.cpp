// Rendering the Pro Tools stems of 8 tracks x 10 minutes of 48 kHz stereo, with fades and a
// volume lane, measured against the plain cost of moving the same bytes: `cat` of the sources
// and `dd` writing the stems' size (synchronised, as the stems are). Prints the ratio, which
// should stay within 2 x. The two cases run in interleaved rounds; the ratio uses the medians.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/bytes/sha256.h"
#include "pro_tools/stems/stems_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t track_count = 8;
constexpr std::uint32_t rate = 48'000;
// 28,800,000 frames per source.
constexpr std::uint64_t frames = 10ull * 60 * rate;
// At 120 bpm a quarter lasts 0.5 s, which is 24,000 frames, and 24,000 / 960 gives 25; 28,800,000
// frames then make 1,152,000 ticks.
constexpr std::uint32_t grid = 960;
// At 120 bpm one tick of a 960 grid is 25 frames.
constexpr std::uint64_t ticks = frames / 25;

fs::path work_folder;
std::vector<fs::path> sources;
porterly::core::SessionModel session;
// Left default and passed unchanged to the stems writer.
porterly::core::TimingSet timing;
std::vector<porterly::core::AutomationLane> lanes;
// Summed in make_session; both the byte rate and the dd length come from it.
std::uint64_t stems_size = 0;
std::map<std::string, std::vector<double>> seconds_by_case;

std::string quoted(const fs::path& path) { return "'" + path.native() + "'"; }

// Little-endian, lowest byte first.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A 16-bit stereo WAV of a slow saw, different per track.
std::string source_wav(std::size_t track) {
    std::string out = "RIFF";
    // 36 covers "WAVE", the fmt chunk with its header and the data header: 4 + 24 + 8.
    put(out, 36 + frames * 4, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, rate, 4);
    // 192,000 bytes a second, 4 bytes a frame for 16-bit stereo.
    put(out, rate * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out += "data";
    put(out, frames * 4, 4);
    // About 115 MB of samples per track, reserved up front so the string does not keep regrowing.
    out.reserve(out.size() + frames * 4);
    for (std::uint64_t f = 0; f < frames; ++f) {
        // Each channel climbs by a per-track step and wraps at 65,536; for track 0 the left
        // channel steps by 3 and wraps about every 21,846 frames, and the right steps by 5.
        put(out, (f * (track + 3)) & 0xffff, 2);
        put(out, (f * (track + 5)) & 0xffff, 2);
    }
    return out;
}

void make_session() {
    std::string pattern = (fs::temp_directory_path() / "porterly-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    work_folder = pattern;
    session.tempo = 120.0;
    session.ticks_per_quarter = grid;
    for (std::size_t t = 0; t < track_count; ++t) {
        const fs::path path = work_folder / ("source " + std::to_string(t) + ".wav");
        const std::string bytes = source_wav(t);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        sources.push_back(path);
        // Names count tracks from 1, while clip.track holds the 0-based index.
        session.tracks.push_back({"Track " + std::to_string(t + 1), {}});
        porterly::core::AudioClip clip;
        clip.file = {path, porterly::core::sha256_hex(bytes), frames, rate, 2};
        clip.track = t;
        clip.length = ticks;
        // Four quarters of 960 ticks, 2 s at 120 bpm; the fade out of 7,680 ticks is 4 s.
        clip.fade_in = grid * 4;
        clip.fade_out = grid * 8;
        clip.gain = 0.9;
        session.audio_clips.push_back(clip);
        // Three points per track, at the start, halfway and the end, with levels 1.0, 0.25 and
        // 0.75.
        lanes.push_back({{{{0, 0}, 1.0, true}, {{ticks / 2, 0}, 0.25, true}, {{ticks, 0}, 0.75, false}},
                         porterly::core::VolumeTarget{},
                         t});
        // Each stem counts as 58 header bytes plus 4 bytes per channel per frame: 230,400,058
        // bytes, and 1,843,200,464 for eight.
        stems_size += 58 + frames * 2 * 4;
    }
}

template <class Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
    for (auto _ : state) {
        ::sync();
        auto start = Clock::now();
        if (!body()) {
            state.SkipWithError("operation failed");
            return;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        seconds_by_case[name].push_back(seconds);
        std::error_code ignored;
        // Both cases' outputs are removed after the clock stops, so each round starts without them
        // and the deletion is not timed.
        fs::remove_all(work_folder / "out", ignored);
        fs::remove(work_folder / "written.bin", ignored);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * stems_size));
}

void render_stems(benchmark::State& state) {
    timed(state, "stems", [] {
        auto written = porterly::pro_tools::write_pro_tools_stems(session, session.audio_clips, timing, lanes,
                                                                  work_folder / "out");
        // The failing item and message are printed, since the benchmark itself only reports that
        // the round failed.
        if (!written) std::fprintf(stderr, "%s: %s\n", written.error().item.c_str(), written.error().message.c_str());
        return written.has_value();
    });
}

void cat_and_dd(benchmark::State& state) {
    std::string command = "cat";
    for (const fs::path& source : sources) command += " " + quoted(source);
    // conv=fsync makes dd flush to disk before it exits, as the stems are; count is whole MiB, so
    // 1,843,200,464 >> 20 writes 1,757 MiB, slightly under the stems' size.
    command += " > /dev/null && dd if=/dev/zero of=" + quoted(work_folder / "written.bin") +
               " bs=1M count=" + std::to_string(stems_size >> 20) + " conv=fsync status=none";
    timed(state, "cat+dd", [&] { return std::system(command.c_str()) == 0; });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    make_session();
    constexpr int rounds = 3;
    for (int round = 1; round <= rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("cat_and_dd" + suffix).c_str(), cat_and_dd)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark(("render_stems" + suffix).c_str(), render_stems)->UseManualTime()->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With three rounds each median is the second smallest time.
    const double stems = median(seconds_by_case["stems"]);
    const double reference = median(seconds_by_case["cat+dd"]);
    std::printf("stems %.3f s, cat+dd %.3f s: ratio %.2f (aim: within 2 x)\n", stems, reference,
                reference > 0 ? stems / reference : 0.0);
    std::error_code ignored;
    fs::remove_all(work_folder, ignored);
    // Always 0; the 2 x aim is only printed.
    return 0;
}
