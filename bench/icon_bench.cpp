#include <benchmark/benchmark.h>

#include <cstdlib>

#include "context/default_window_icon.h"

namespace {

// The default window icon as the context builds it at start, at a given
// GDK_SCALE; scales past 8 cost what 8 costs, since the size stops at 256.
void BM_DefaultWindowIcon(benchmark::State& state, const char* gdk_scale) {
    setenv("GDK_SCALE", gdk_scale, 1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto icon = kiru::load_default_window_icon();
        if (!icon) {
            state.SkipWithError("no icon");
            break;
        }
        bytes = icon->rgba.size();
        benchmark::DoNotOptimize(icon);
    }
    unsetenv("GDK_SCALE");
    state.counters["pixel_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_DefaultWindowIcon, scale_1, "1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultWindowIcon, scale_2, "2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultWindowIcon, scale_8, "8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultWindowIcon, scale_300, "300")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
