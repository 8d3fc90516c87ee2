#pragma once
// Cases measured in interleaved rounds, each from a settled page cache (written back first);
// the figures compare the medians of the rounds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace porterly::bench {

inline std::map<std::string, std::vector<double>>& seconds_by_case() {
    static std::map<std::string, std::vector<double>> seconds;
    return seconds;
}

// Times `body` (true when it did its work) once per iteration under the case `name`.
template <class Body>
void timed_round(benchmark::State& state, const std::string& name, Body body) {
    for (auto _ : state) {
        ::sync();
        auto start = std::chrono::steady_clock::now();
        if (!body()) {
            state.SkipWithError("operation failed");
            return;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        seconds_by_case()[name].push_back(seconds);
    }
}

inline double median_seconds(const std::string& name) {
    std::vector<double> values = seconds_by_case()[name];
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace porterly::bench
