// Streaming a 1 GiB file through SHA-256, alone and while copying it, measured side by side with
// `openssl dgst -sha256` and `cp` on the same file. Prints the two ratios the media path must meet:
// hashing at least 90 % of openssl's throughput, and hash-with-copy at most 1.2 x the slower of
// hashing alone and cp alone. The four cases run in interleaved rounds, each from a settled
// page cache (written back first), and the ratios use the median of the rounds.

#include <benchmark/benchmark.h>
#include <fcntl.h>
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

#include "core/media/media_check.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 1 GiB.
constexpr std::uint64_t file_size = 1ull << 30;

fs::path work_folder;
fs::path source_file;
fs::path copy_file;
// Filled by timed with one time per round for each case name, and read by main after the runs.
std::map<std::string, std::vector<double>> seconds_by_case;

std::string quoted(const fs::path& path) { return "'" + path.native() + "'"; }

void make_source() {
    std::string pattern = (fs::temp_directory_path() / "porterly-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    work_folder = pattern;
    source_file = work_folder / "source.bin";
    copy_file = work_folder / "copy.bin";
    // 1 GiB is 1,024 such blocks, so the loop below writes exactly file_size.
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB of random words
    // A fixed seed gives the same content on every run.
    std::mt19937_64 random(42);
    std::FILE* out = std::fopen(source_file.c_str(), "wb");
    for (std::uint64_t written = 0; written < file_size; written += block.size() * 8) {
        for (auto& word : block) word = random();
        std::fwrite(block.data(), 8, block.size(), out);
    }
    std::fclose(out);
}

// Errors are ignored, since most cases never create the copy.
void remove_copy() {
    std::error_code ignored;
    fs::remove(copy_file, ignored);
}

template <class Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
    for (auto _ : state) {
        ::sync();  // earlier copies must not be written back during this one
        auto start = Clock::now();
        if (!body()) {
            state.SkipWithError("operation failed");
            return;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        seconds_by_case[name].push_back(seconds);
        // The copy is removed after the clock stops, so the next round's O_EXCL open and cp both
        // start with no copy, and the deletion is not timed.
        remove_copy();
    }
    // Each iteration counts the full 1 GiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * file_size));
}

void hash_alone(benchmark::State& state) {
    timed(state, "hash", [] {
        int fd = ::open(source_file.c_str(), O_RDONLY | O_CLOEXEC);
        auto hashed = porterly::core::hash_asset(fd);
        ::close(fd);
        // A result counts only when it covers every byte of the file.
        return hashed.has_value() && hashed->bytes == file_size;
    });
}

void hash_with_copy(benchmark::State& state) {
    timed(state, "hash+copy", [] {
        int fd = ::open(source_file.c_str(), O_RDONLY | O_CLOEXEC);
        // O_EXCL makes this open fail if a copy is still present.
        int copy = ::open(copy_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        auto hashed = porterly::core::hash_asset(fd, copy);
        ::close(copy);
        ::close(fd);
        return hashed.has_value() && hashed->bytes == file_size;
    });
}

void openssl_dgst(benchmark::State& state) {
    std::string command = "openssl dgst -sha256 " + quoted(source_file) + " > /dev/null";
    // The command is built once, outside the timed body; std::system returning 0 means the shell
    // exited with status 0.
    timed(state, "openssl", [&] { return std::system(command.c_str()) == 0; });
}

void cp_alone(benchmark::State& state) {
    std::string command = "cp " + quoted(source_file) + " " + quoted(copy_file);
    timed(state, "cp", [&] { return std::system(command.c_str()) == 0; });
}

// Takes the vector by value so sorting leaves the recorded times alone; with seven rounds it
// returns the fourth smallest, and 0 when the case never ran.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    make_source();
    constexpr int rounds = 7;
    for (int round = 1; round <= rounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        // Each round registers the four cases in this order, so every case has the same neighbours
        // in every round.
        for (auto [name, run] : {std::pair{"openssl_dgst", &openssl_dgst}, std::pair{"hash_alone", &hash_alone},
                                 std::pair{"cp_alone", &cp_alone}, std::pair{"hash_with_copy", &hash_with_copy}}) {
            // One manually timed iteration per registration, reported in milliseconds.
            benchmark::RegisterBenchmark((name + suffix).c_str(), run)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double hash = median(seconds_by_case["hash"]);
    double hash_copy = median(seconds_by_case["hash+copy"]);
    double openssl = median(seconds_by_case["openssl"]);
    double cp = median(seconds_by_case["cp"]);
    std::printf("median of %d interleaved rounds, seconds for 1 GiB: openssl dgst %.3f, hash %.3f, cp %.3f, "
                "hash+copy %.3f\n",
                rounds, openssl, hash, cp, hash_copy);
    // A ratio is printed only when its times are positive, so a case that never ran just drops its
    // line.
    if (hash > 0 && openssl > 0)
        std::printf("hash throughput / openssl dgst throughput = %.3f (target >= 0.90)\n", openssl / hash);
    if (hash_copy > 0 && std::max(hash, cp) > 0)
        std::printf("hash+copy time / max(hash, cp) time = %.3f (target <= 1.20)\n", hash_copy / std::max(hash, cp));

    std::error_code ignored;
    fs::remove_all(work_folder, ignored);
    // Always 0; the targets are only printed.
    return 0;
}
