// Parsing speed of typical URLs, absolute and relative.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/url/url.h"

namespace {

const std::vector<std::string> kUrls = {
    "https://www.kiru.example/?from=client",
    "https://www.kiru.example/api/client/version?version=0.2.0&platform=windows",
    "http://user:pass@example.com:8080/a/b/../c/./d?x=1&y=2#frag",
    "https://b\xC3\xBC" "cher.de/path/%E2%82%AC",
    "http://0x7f.1/",
    "http://[2001:db8::1]:443/index.html",
    "file:///C:/Users/someone/Downloads/setup.exe",
    "mailto:someone@example.com",
};

void BM_ParseAbsolute(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& input : kUrls) {
            auto url = host::url::parse(input);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kUrls.size()));
}
BENCHMARK(BM_ParseAbsolute);

void BM_ParseRelative(benchmark::State& state) {
    const host::url::Url base = host::url::parse("https://www.kiru.example/a/b/c?q").value();
    for (auto _ : state) {
        auto url = host::url::parse("../../d/e?f#g", &base);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseRelative);

void BM_Href(benchmark::State& state) {
    const host::url::Url url =
        host::url::parse("http://user:pass@example.com:8080/a/b/c/d?x=1&y=2#frag").value();
    for (auto _ : state) benchmark::DoNotOptimize(url.href());
}
BENCHMARK(BM_Href);

}  // namespace

BENCHMARK_MAIN();
