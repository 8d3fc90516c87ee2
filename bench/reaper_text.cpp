// Cutting a large REAPER project into lines, tokens and chunks against a bare newline scan of the
// same buffer, and converting seconds to ticks through a long tempo map.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <map>
#include <string>
#include <vector>

#include "bench/synthetic_reaper_project.h"
#include "reaper/project_text.h"
#include "reaper/tempo_map.h"

namespace {

// Built on the first call and shared by every benchmark and by main, so building it is never
// timed.
const std::string& project_text() {
    static const std::string text = porterly::bench::make_synthetic_reaper_project();
    return text;
}

// The baseline: finds newlines with memchr and does nothing else with the lines.
void newline_scan(benchmark::State& state) {
    const std::string& text = project_text();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* at = text.data();
        const char* end = text.data() + text.size();
        // A final line without a newline still counts: "a\nb" gives 2, "a\n" gives 1, and an empty
        // text 0.
        while (at < end) {
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            ++lines;
            if (found == nullptr) break;
            at = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * text.size()));
}

void cut_lines_tokens_chunks(benchmark::State& state) {
    const std::string& text = project_text();
    // Reserved once and handed to every line, so the timed loop reuses one token vector.
    std::vector<std::string_view> tokens;
    tokens.reserve(64);
    for (auto _ : state) {
        std::size_t token_count = 0;
        std::size_t chunks = 0;
        std::size_t depth = 0;
        std::size_t deepest = 0;
        porterly::reaper::TokenizedLines lines(text);
        std::string_view line;
        while (lines.next(line, tokens)) {
            // Lines without tokens neither count nor change depth.
            if (tokens.empty()) continue;
            token_count += tokens.size();
            std::string_view first = tokens.front();
            // A line whose first token starts with '<' opens a chunk and a line that is only ">"
            // closes one; depth never goes below 0.
            if (first.front() == '<') {
                ++chunks;
                if (++depth > deepest) deepest = depth;
            } else if (tokens.size() == 1 && first == ">" && depth > 0) {
                --depth;
            }
        }
        benchmark::DoNotOptimize(token_count);
        benchmark::DoNotOptimize(chunks);
        benchmark::DoNotOptimize(deepest);
        // Every opened chunk must be closed by the end of the text.
        if (depth != 0) state.SkipWithError("unbalanced chunks");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * text.size()));
}

BENCHMARK(newline_scan)->Unit(benchmark::kMillisecond);
BENCHMARK(cut_lines_tokens_chunks)->Unit(benchmark::kMillisecond);

// The project's own tempo map, read from the synthetic text.
const porterly::core::TimingSet& project_timing() {
    // Read once; an unreadable map aborts the whole run, since the tempo cases and main need it.
    static const porterly::core::TimingSet timing = [] {
        auto read = porterly::reaper::read_reaper_tempo_map(project_text());
        if (!read) {
            std::fprintf(stderr, "tempo map: %s\n", read.error().message.c_str());
            std::abort();
        }
        return *read;
    }();
    return timing;
}

constexpr std::size_t conversions = 1000000;

// Times spread over the span of the first `points` tempo points, the same for every run.
std::vector<double> probe_times(std::size_t points) {
    const auto& map = project_timing().tempo_points;
    // points is clipped to the map's size, and the span reaches one second past the last used
    // point's time, so some probes fall after it.
    double span = porterly::core::ticks_to_seconds(map, map[std::min(points, map.size()) - 1].position, 960, 120.0) + 1.0;
    std::vector<double> times(conversions);
    std::uint64_t state = 7;
    for (double& time : times) {
        // A fixed seed, so every call yields the same sequence and all cases convert the same
        // times.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The state's top 53 bits, divided by the constant, become a fraction of span.
        time = static_cast<double>(state >> 11) / 9007199254740992.0 * span;
    }
    return times;
}

void read_tempo_map(benchmark::State& state) {
    for (auto _ : state) {
        auto timing = porterly::reaper::read_reaper_tempo_map(project_text());
        benchmark::DoNotOptimize(timing);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<std::uint64_t>(state.iterations()) * project_text().size()));
}

void tempo_walk_1000_points(benchmark::State& state) {
    const auto& map = project_timing().tempo_points;
    // Uses every point of the map, converting each time through seconds_to_ticks without
    // preparation.
    std::vector<double> times = probe_times(map.size());
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (double time : times) sum += porterly::reaper::seconds_to_ticks(map, 960, time, 120.0);
        benchmark::DoNotOptimize(sum);
    }
}

void tempo_prepared(benchmark::State& state) {
    const auto& all = project_timing().tempo_points;
    // The argument is clipped to the map's size, and only that many leading points are used.
    std::size_t points = std::min(static_cast<std::size_t>(state.range(0)), all.size());
    std::span<const porterly::core::TempoPoint> map(all.data(), points);
    std::vector<double> times = probe_times(points);
    for (auto _ : state) {
        // Building the prepared map sits inside the loop, so its cost is part of every iteration.
        porterly::reaper::PreparedTempoMap prepared(map, 960, 120.0);
        std::uint64_t sum = 0;
        for (double time : times) sum += prepared.ticks_at(time);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(read_tempo_map)->Unit(benchmark::kMillisecond);
BENCHMARK(tempo_walk_1000_points)->Unit(benchmark::kMillisecond);
// Produces the runs tempo_prepared/10 and tempo_prepared/1000, the names main looks up.
BENCHMARK(tempo_prepared)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of every run so the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Only iteration runs with at least one iteration are kept, so aggregates are skipped, and a
    // name seen again replaces its earlier time; the console output is unchanged.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The adjusted time is in the benchmark's unit; every case here uses milliseconds, so
            // the ratios compare like with like.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("synthetic project: %.1f MB\n", static_cast<double>(project_text().size()) / 1e6);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Returns -1 when either case did not run or the denominator is not positive.
    auto ratio = [&](const char* over, const char* under) {
        auto a = reporter.seconds.find(over);
        auto b = reporter.seconds.find(under);
        if (a == reporter.seconds.end() || b == reporter.seconds.end() || b->second <= 0) return -1.0;
        return a->second / b->second;
    };
    std::printf("tempo points in the synthetic map: %zu\n", project_timing().tempo_points.size());
    std::printf("cut into lines, tokens and chunks / newline scan: %.2f (limit 3)\n",
                ratio("cut_lines_tokens_chunks", "newline_scan"));
    std::printf("1,000,000 conversions through 1,000 tempo points, prepared map / walk: %.4f\n",
                ratio("tempo_prepared/1000", "tempo_walk_1000_points"));
    std::printf("prepared map, 1,000 points / 10 points: %.2f (a walk over the points would be about 100)\n",
                ratio("tempo_prepared/1000", "tempo_prepared/10"));
    // Always 0; the limits are only printed.
    return 0;
}
