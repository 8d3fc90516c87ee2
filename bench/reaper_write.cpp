// Writing the large synthetic REAPER project (the shape of the REAPER text benchmark: 1000 tracks,
// 90,000 audio items, 500,000 notes, 1000 tempo changes, 200 markers) from the session model,
// without copying media, against reading the written project back with the REAPER reader.
// Prints the times, their ratio (the write may take at most twice the read of the session alone)
// and the peak memory of each, measured in a child process of its own (at most four times the
// text's size; the read child runs all four source operations).
//
//   porterly_bench_reaper_write            the comparison
//   porterly_bench_reaper_write --write D  child: build the model, write into D, print peak KiB
//   porterly_bench_reaper_write --read P   child: read project P, print peak KiB

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/synthetic_reaper_project.h"
#include "core/bytes/sha256.h"
#include "reaper/media_folder.h"
#include "reaper/project_writer.h"
#include "reaper/source_adapter.h"

namespace {

namespace fs = std::filesystem;
using porterly::bench::SyntheticProjectShape;

struct Input {
    porterly::core::SessionModel session;
    std::vector<porterly::core::AudioClip> clips;
    porterly::core::TimingSet timing;
};

// The model the synthetic project text describes, built directly: per track its audio items
// (one file each) and one MIDI item holding the notes of its MIDI sources.
Input synthetic_model(const SyntheticProjectShape& shape = {}) {
    Input input;
    auto& session = input.session;
    session.tempo = 120.0;
    session.ticks_per_quarter = 960;
    const std::uint32_t items_per_track = shape.items / shape.tracks;
    const std::uint32_t midi_per_track = shape.midi_items / shape.tracks;
    const std::uint64_t notes_per_source = shape.midi_events / shape.midi_items / 2;
    const std::string digest = porterly::core::sha256_hex("synthetic");
    session.tracks.resize(shape.tracks);
    for (std::uint32_t track = 0; track < shape.tracks; ++track) {
        auto& target = session.tracks[track];
        target.name = "Track " + std::to_string(track + 1) + " with a longer name";
        target.notes.reserve(midi_per_track * notes_per_source);
        for (std::uint32_t source = 0; source < midi_per_track; ++source) {
            std::uint64_t base = std::uint64_t{source} * 96'000;
            for (std::uint64_t note = 0; note < notes_per_source; ++note) {
                auto pitch = static_cast<std::uint8_t>(36 + note % 60);
                target.notes.push_back({base + note * 480, 240, static_cast<std::uint8_t>(1 + note % 16), pitch,
                                        static_cast<std::uint8_t>(64 + (pitch & 31))});
            }
        }
        for (std::uint32_t index = midi_per_track; index < items_per_track; ++index) {
            porterly::core::AudioClip clip;
            clip.file = porterly::core::AudioFileRef{
                "Media/t" + std::to_string(track + 1) + "-" + std::to_string(index + 1) + ".wav", digest, 480'000,
                48'000, 2};
            clip.track = track;
            clip.position = std::uint64_t{index} * 4'800;
            clip.length = 4'320;
            clip.file_offset = index * 1'000u;
            clip.gain = 0.8;
            clip.fade_in = 19;
            clip.fade_out = 40;
            input.clips.push_back(std::move(clip));
        }
        input.timing.mix_states.push_back({0.8, -0.25, false, track % 7 == 0, false});
    }
    for (std::uint32_t i = 0; i < shape.tempo_points; ++i) {
        input.timing.tempo_points.push_back({std::uint64_t{i} * 3'840, 90.0 + static_cast<double>((i * 37) % 80)});
        if (i % 16 == 0) input.timing.time_signatures.push_back({std::uint64_t{i} * 3'840, 4, 4});
    }
    for (std::uint32_t i = 0; i < shape.markers; ++i) {
        input.timing.markers.push_back({"Section " + std::to_string(i + 1) + " of the song", std::uint64_t{i} * 15'360});
    }
    input.timing.levels_read = true;
    return input;
}

// What the writer does except copying media: compose the text, create the folder, write the file.
bool write_project(const Input& input, const fs::path& output) {
    auto plan = porterly::reaper::compose_reaper_project(input.session, input.clips, input.timing, {}, {});
    if (!plan) {
        std::fprintf(stderr, "write refused: %s\n", plan.error().message.c_str());
        return false;
    }
    porterly::reaper::ProjectFolderWriter folder(output);
    auto done = folder.create_output();
    if (done) done = folder.write_file(porterly::reaper::reaper_project_file_name, plan->text);
    if (!done) {
        std::fprintf(stderr, "write failed: %s\n", done.error().message.c_str());
        return false;
    }
    folder.keep();
    return true;
}

// What a conversion reads of a REAPER project: the session, and unless `session_only` also its
// timing, automation and plug-ins.
bool read_project(const fs::path& project, bool session_only, std::size_t* notes = nullptr) {
    porterly::reaper::ReaperSourceAdapter reader;
    auto session = reader.read_session(project);
    bool read = session.has_value();
    if (!session_only) {
        read = read && reader.read_timing(project) && reader.read_automation(project) && reader.read_plugins(project, {});
    }
    if (!read) {
        std::fprintf(stderr, "read refused\n");
        return false;
    }
    if (notes != nullptr) {
        *notes = 0;
        for (const auto& track : session->tracks) *notes += track.notes.size();
    }
    return true;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs this program again with the arguments and returns the peak KiB it prints.
long child_peak(const char* mode, const fs::path& argument) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        execl("/proc/self/exe", "porterly_bench_reaper_write", mode, argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    char buffer[64] = {};
    ssize_t got = read(pipe_ends[0], buffer, sizeof buffer - 1);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atol(buffer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        Input input = synthetic_model();
        if (!write_project(input, argv[2])) return 1;
        std::printf("%ld\n", peak_kib());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        if (!read_project(argv[2], false)) return 1;
        std::printf("%ld\n", peak_kib());
        return 0;
    }

    const fs::path work = fs::temp_directory_path() / ("porterly-bench-reaper-write-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const Input input = synthetic_model();
    std::size_t model_notes = 0;
    for (const auto& track : input.session.tracks) model_notes += track.notes.size();

    constexpr int rounds = 5;
    std::vector<double> writes;
    std::vector<double> reads;
    fs::path project;
    for (int round = 0; round < rounds; ++round) {
        fs::path output = work / ("out" + std::to_string(round));
        auto start = std::chrono::steady_clock::now();
        if (!write_project(input, output)) return 1;
        writes.push_back(seconds_since(start));
        project = output / porterly::reaper::reaper_project_file_name;
    }
    std::vector<double> full_reads;
    std::size_t read_notes = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (!read_project(project, true, &read_notes)) return 1;
        reads.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (!read_project(project, false)) return 1;
        full_reads.push_back(seconds_since(start));
    }
    const double text_mib = static_cast<double>(fs::file_size(project)) / 1'048'576.0;
    const double write_time = *std::min_element(writes.begin(), writes.end());
    const double read_time = *std::min_element(reads.begin(), reads.end());
    const double full_read_time = *std::min_element(full_reads.begin(), full_reads.end());
    const double ratio = write_time / read_time;

    const long write_peak = child_peak("--write", work / "peak");
    const long read_peak = child_peak("--read", project);
    const double write_peak_ratio = static_cast<double>(write_peak) / 1024.0 / text_mib;
    const double read_peak_ratio = static_cast<double>(read_peak) / 1024.0 / text_mib;
    fs::remove_all(work);

    std::printf("project text             %.1f MiB, %zu notes written, %zu read back\n", text_mib, model_notes,
                read_notes);
    std::printf("write (best of %d)        %.3f s\n", rounds, write_time);
    std::printf("read back (best of %d)    %.3f s the session alone, %.3f s with timing, automation, plug-ins\n",
                rounds, read_time, full_read_time);
    std::printf("write / read             %.2f against the session read alone (limit 2)\n", ratio);
    std::printf("peak memory, write       %.1f MiB = %.2f x text (limit 4)\n", static_cast<double>(write_peak) / 1024.0,
                write_peak_ratio);
    std::printf("peak memory, read        %.1f MiB = %.2f x text (limit 4)\n", static_cast<double>(read_peak) / 1024.0,
                read_peak_ratio);
    bool within = ratio <= 2.0 && write_peak > 0 && read_peak > 0 && write_peak_ratio <= 4.0 && read_peak_ratio <= 4.0 &&
                  read_notes == model_notes;
    std::printf("%s\n", within ? "within limits" : "OUT OF LIMITS");
    return within ? 0 : 1;
}
