// Timing and error helpers shared by the plain-main benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quillmark/error.h"

namespace quillmark::bench {

// The median time of `runs` runs of `work`; `reset` runs untimed before each run (it drops the
// previous result).
inline double median_seconds(int runs, const std::function<void()>& work, const std::function<void()>& reset = [] {}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        reset();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The value of a step the benchmark cannot go on without; its error ends the program.
template <typename T>
T need(Result<T> result) {
    if (!result) {
        fmt::print(stderr, "[bench] {}\n", result.error().display());
        std::exit(1);
    }
    return std::move(*result);
}

}  // namespace quillmark::bench
