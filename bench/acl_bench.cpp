#include <benchmark/benchmark.h>

#include <string>

#include "context/access_control_tables.h"
#include "context/app_capability.h"

namespace {

using host::acl::CallOrigin;

// A call of the link script's command from https://<host prefix><maker's
// domain>/ in the main window: "www." is admitted by the third rule,
// "evil" (a lookalike domain) runs every rule of the key and is refused.
void BM_RemoteCall(benchmark::State& state, const char* host_prefix) {
    const auto table = kiru::build_access_control_table();
    auto url = host::url::parse("https://" + std::string(host_prefix) +
                                std::string(kiru::maker_domain()) + "/");
    if (!url) {
        state.SkipWithError(url.error().message.c_str());
        return;
    }
    const CallOrigin origin{false, &url.value()};
    for (auto _ : state) {
        auto rules = host::acl::resolve_access(table, "open_external_url", origin, "main", "main");
        benchmark::DoNotOptimize(rules);
    }
}
BENCHMARK_CAPTURE(BM_RemoteCall, admitted, "www.");
BENCHMARK_CAPTURE(BM_RemoteCall, refused, "evil");

void BM_BuildTable(benchmark::State& state) {
    for (auto _ : state) {
        auto table = kiru::build_access_control_table();
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_BuildTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
