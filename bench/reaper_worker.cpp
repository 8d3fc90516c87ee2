// REAPER projects converted to REAPER by `porterly --worker`, as the user's conversion runs.
// Prints, from medians of interleaved rounds measured in the same run:
// - time per item for 10^3, 10^4 and 10^5 audio items (sharing eight files) and per note for
//   10^4, 10^5 and 10^6 MIDI notes; the largest must cost at most 1.15 x the middle one;
// - the worker's peak memory against the project text, at the largest size: at most 4 x above
//   the program's own baseline (a worker that refuses an empty job at once);
// - 1 GiB of WAV audio in 4 and in 400 files against `openssl dgst -sha256` + `cp -r` + `sync`
//   of the same files: at most 1.3 x and 1.5 x.
// Pass --quick to skip the 1 GiB cases.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/records/request.h"
#include "desktop/worker/project_review.h"
#include "interleaved_rounds.h"
#include "synthetic_reaper_project.h"
#include "wav_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path work;
std::uint64_t job_number = 0;

struct Project {
    std::string name;
    fs::path file;
    std::string revision;
    std::string to;                // the destination format
    std::uint64_t units = 0;       // items or notes
    std::uint64_t text_bytes = 0;
    long peak_kib = 0;             // the largest worker seen
};

std::vector<Project>& projects() {
    static std::vector<Project> all;
    return all;
}

void write_text(const fs::path& path, const std::string& text) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

std::string quoted(const fs::path& path) { return "'" + path.native() + "'"; }

Project& add_project(const std::string& name, const std::string& to, const porterly::bench::SyntheticProjectShape& shape,
                     std::uint64_t units, std::uint32_t wav_files, std::uint64_t wav_frames) {
    const fs::path folder = work / name;
    fs::create_directories(folder / "Media");
    for (std::uint32_t file = 0; file < wav_files; ++file)
        porterly::bench::write_wav(folder / "Media" / (std::to_string(file) + ".wav"), wav_frames, file + 1);
    const std::string text = porterly::bench::make_synthetic_reaper_project(shape);
    write_text(folder / "song.rpp", text);
    Project project{name, folder / "song.rpp", porterly::desktop::review_revision(folder / "song.rpp").value(), to,
                    units, text.size()};
    projects().push_back(project);
    return projects().back();
}

long baseline_kib = 0;  // the worker's own peak on a job it refuses at once

// Runs `porterly --worker job` under GNU time, whose own small process forks the worker: a child's
// peak memory starts at its parent's resident size, which here would hide the worker's. Answers
// the exit status; `peak_kib` grows to the worker's peak.
int run_worker(const fs::path& job, long& peak_kib) {
    const fs::path peak_record = job / "peak-kib";
    pid_t child = ::fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            ::_exit(126);
        ::execl("/usr/bin/time", "time", "-f", "%M", "-o", peak_record.c_str(), PORTERLY_EXECUTABLE, "--worker",
                job.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    if (std::FILE* in = std::fopen(peak_record.c_str(), "r")) {
        long kib = 0;
        if (std::fscanf(in, "%ld", &kib) == 1) peak_kib = std::max(peak_kib, kib);
        std::fclose(in);
        fs::remove(peak_record);
    }
    return status;
}

// Runs the worker on a fresh job; true when it published the copy. Records its peak memory.
bool convert(Project& project) {
    ++job_number;
    const fs::path job = work / "jobs" / std::to_string(1700000000000000000ull + job_number);
    const fs::path output = work / ("copy " + std::to_string(job_number));
    fs::create_directories(job);
    porterly::desktop::Request request{porterly::desktop::Request::Convert{
        .from = "reaper", .to = project.to, .source = project.file, .output = output, .revision = project.revision}};
    write_text(job / "request.json", porterly::desktop::write_request_json(request).value());
    const int status = run_worker(job, project.peak_kib);
    const bool ran = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(output);
    if (!ran) {
        std::fprintf(stderr, "conversion of %s failed:\n", project.name.c_str());
        for (const auto& entry : fs::directory_iterator(job))
            std::system(("cat " + quoted(entry.path()) + " >&2; echo >&2").c_str());
    }
    std::error_code ignored;
    fs::remove_all(output, ignored);
    if (ran && std::getenv("PORTERLY_BENCH_KEEP") == nullptr) fs::remove_all(job, ignored);
    return ran;
}

void register_worker(std::size_t index, int round) {
    const std::string name = projects()[index].name;
    benchmark::RegisterBenchmark((name + "/round:" + std::to_string(round)).c_str(), [index](benchmark::State& state) {
        porterly::bench::timed_round(state, projects()[index].name, [index] { return convert(projects()[index]); });
    })->UseManualTime()->Iterations(1);
}

void register_tools(const std::string& name, const fs::path& media, int round) {
    benchmark::RegisterBenchmark((name + "/round:" + std::to_string(round)).c_str(), [name, media](benchmark::State& state) {
        porterly::bench::timed_round(state, name, [&] {
            const fs::path copy = work / "tool copy";
            const std::string command = "cd " + quoted(media) + " && openssl dgst -sha256 *.wav > /dev/null && cp -r " +
                                        quoted(media) + " " + quoted(copy) + " && sync";
            const bool ran = std::system(command.c_str()) == 0;
            std::error_code ignored;
            fs::remove_all(copy, ignored);
            return ran;
        });
    })->UseManualTime()->Iterations(1);
}

double per_unit_micros(const Project& project) {
    return porterly::bench::median_seconds(project.name) * 1e6 / static_cast<double>(project.units);
}

// Peak memory against the project text, whole and above the program's own baseline.
bool report_scaling(const char* unit, std::size_t first) {
    bool within = true;
    for (std::size_t i = first; i < first + 3; ++i) {
        const Project& project = projects()[i];
        const double text = static_cast<double>(project.text_bytes);
        const double whole = static_cast<double>(project.peak_kib) * 1024.0 / text;
        const double above = static_cast<double>(project.peak_kib - baseline_kib) * 1024.0 / text;
        std::printf("%-14s %8.2f us per %s, text %6.1f MiB, peak memory %6.1f MiB = %.2f x the text, %.2f x above "
                    "the baseline (at most 4)\n",
                    project.name.c_str(), per_unit_micros(project), unit, text / 1048576.0,
                    static_cast<double>(project.peak_kib) / 1024.0, whole, above);
        if (i == first + 2) within = above <= 4.0;
    }
    const double growth = per_unit_micros(projects()[first + 2]) / per_unit_micros(projects()[first + 1]);
    std::printf("per-%s time, largest / middle: %.2f x (at most 1.15)\n", unit, growth);
    return within && growth <= 1.15;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else arguments.push_back(argv[i]);
    }
    int argument_count = static_cast<int>(arguments.size());

    std::string pattern = (fs::temp_directory_path() / "porterly-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    work = pattern;

    using Shape = porterly::bench::SyntheticProjectShape;
    constexpr std::uint64_t wav_seconds = 3;
    for (std::uint32_t items : {1'000u, 10'000u, 100'000u})
        add_project("items " + std::to_string(items), "reaper",
                    Shape{.tracks = 100, .items = items, .midi_items = 0, .midi_events = 0, .tempo_points = 100,
                          .markers = 20, .audio_files = 8},
                    items, 8, wav_seconds * 48'000);
    for (std::uint64_t notes : {10'000ull, 100'000ull, 1'000'000ull})
        add_project("notes " + std::to_string(notes), "reaper",
                    // One MIDI item at the start of each track, as the reader takes them.
                    Shape{.tracks = 100, .items = 100, .midi_items = 100, .midi_events = 2 * notes, .tempo_points = 100,
                          .markers = 20, .audio_files = 1},
                    notes, 0, 0);
    const std::size_t media_first = projects().size();
    if (!quick) {
        // 1 GiB in 4 and in 400 files, one item on its own track per file.
        for (std::uint32_t files : {4u, 400u}) {
            const std::uint64_t frames = (1ull << 30) / 6 / files;
            add_project(std::to_string(files) + " files", "reaper",
                                           Shape{.tracks = files, .items = files, .midi_items = 0, .midi_events = 0,
                                                 .tempo_points = 1, .markers = 0, .audio_files = files},
                                           files, files, frames);
        }
    }

    fs::create_directories(work / "jobs" / "empty");
    run_worker(work / "jobs" / "empty", baseline_kib);
    std::printf("the worker's own peak memory (a job without a request): %.1f MiB\n",
                static_cast<double>(baseline_kib) / 1024.0);

    constexpr int rounds = 3;
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t index = 0; index < projects().size(); ++index) {
            if (index >= media_first)
                register_tools("tools " + projects()[index].name, projects()[index].file.parent_path() / "Media", round);
            register_worker(index, round);
        }
    }
    benchmark::Initialize(&argument_count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool within = report_scaling("item", 0);
    within = report_scaling("note", 3) && within;
    for (std::size_t index = media_first; index < projects().size(); ++index) {
        const Project& project = projects()[index];
        const double ratio =
            porterly::bench::median_seconds(project.name) / porterly::bench::median_seconds("tools " + project.name);
        const double limit = project.units == 4 ? 1.3 : 1.5;
        std::printf("1 GiB of WAV in %s: worker / (openssl dgst -sha256 + cp -r + sync) = %.2f x (at most %.1f); "
                    "peak memory %.1f MiB\n",
                    project.name.c_str(), ratio, limit, static_cast<double>(project.peak_kib) / 1024.0);
        within = within && ratio <= limit;
    }
    std::error_code ignored;
    if (std::getenv("PORTERLY_BENCH_KEEP") == nullptr) fs::remove_all(work, ignored);
    else std::printf("projects kept in %s\n", work.c_str());
    return within ? 0 : 1;
}
