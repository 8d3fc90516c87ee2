// Cutting a large REAPER project into lines, tokens and chunks against a bare newline scan of the
// same buffer, and converting seconds to ticks through a long tempo map.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/synthetic_reaper_project.h"
#include "reaper/project_text.h"

namespace {

const std::string& project_text() {
    static const std::string text = porterly::bench::make_synthetic_reaper_project();
    return text;
}

void newline_scan(benchmark::State& state) {
    const std::string& text = project_text();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* at = text.data();
        const char* end = text.data() + text.size();
        while (at < end) {
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            ++lines;
            if (found == nullptr) break;
            at = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void cut_lines_tokens_chunks(benchmark::State& state) {
    const std::string& text = project_text();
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
            if (tokens.empty()) continue;
            token_count += tokens.size();
            std::string_view first = tokens.front();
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
        if (depth != 0) state.SkipWithError("unbalanced chunks");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(newline_scan)->Unit(benchmark::kMillisecond);
BENCHMARK(cut_lines_tokens_chunks)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of every run so the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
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
    auto ratio = [&](const char* over, const char* under) {
        auto a = reporter.seconds.find(over);
        auto b = reporter.seconds.find(under);
        if (a == reporter.seconds.end() || b == reporter.seconds.end() || b->second <= 0) return -1.0;
        return a->second / b->second;
    };
    std::printf("cut into lines, tokens and chunks / newline scan: %.2f (limit 3)\n",
                ratio("cut_lines_tokens_chunks", "newline_scan"));
    return 0;
}
