// The installer signature check: its time on real layouts, the time and peak
// memory it takes to refuse a file that declares a table of 3 GiB, and the
// time of a time-stamped file with and without 3,000 junk stamps in front of
// its own (judged against the system's roots and the test root, as a real
// store holds many roots).

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "crafted_signatures.h"
#include "host/trust/trust.h"
#include "shell_tools.h"
#include "signed_installer.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Signer;

struct Files {
    test_support::CodeSigningKit kit;
    TempFolder work;
    fs::path installer = work.path() / "installer.exe";
    fs::path large = work.path() / "large.exe";
    fs::path stamped = work.path() / "stamped.exe";
    fs::path declared = work.path() / "declared.exe";
    fs::path stamped_now = work.path() / "stamped-now.exe";
    fs::path junk_stamped = work.path() / "junk-stamped.exe";
    fs::path system_and_test_roots = work.path() / "roots.pem";

    Files() {
        test_support::write_nsis_installer(work.path() / "setup.exe");
        kit.sign(work.path() / "setup.exe", installer, Signer::Trusted);
        test_support::write_minimal_pe(work.path() / "large-plain.exe", test_support::PeFormat::Pe32, 64u << 20);
        kit.sign(work.path() / "large-plain.exe", large, Signer::Trusted);
        test_support::write_minimal_pe(work.path() / "plain.exe");
        kit.sign_stamped(work.path() / "plain.exe", stamped, Signer::Expired, {});
        kit.sign(work.path() / "plain.exe", declared, Signer::Trusted);
        test_support::declare_certificate_table(declared, 3ull << 30, true);
        kit.sign_stamped(work.path() / "plain.exe", stamped_now, Signer::Trusted, {.time = ""});
        fs::copy_file(stamped_now, junk_stamped);
        test_support::add_junk_time_stamps(junk_stamped, 3000);
        test_support::write_file(system_and_test_roots, test_support::read_file("/etc/ssl/certs/ca-certificates.crt") +
                                                            test_support::read_file(kit.trusted_root()));
        setenv("SSL_CERT_DIR", kit.empty_folder().c_str(), 1);
    }
};

const Files& files() {
    static const Files made;
    return made;
}

// The peak resident size, in KiB, since the last reset_peak().
long peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void verify(benchmark::State& state, const fs::path& file, bool expected,
            const fs::path& roots = files().kit.trusted_root()) {
    setenv("SSL_CERT_FILE", roots.c_str(), 1);
    reset_peak();
    const long before = peak_kib();
    for (auto _ : state) {
        const auto verdict = host::trust::verify_installer_signature(file);
        if (verdict.ok() != expected) state.SkipWithError("unexpected verdict");
    }
    state.counters["peak_growth_KiB"] = static_cast<double>(peak_kib() - before);
    if (expected) state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}

void BM_SignedNsisInstaller(benchmark::State& state) { verify(state, files().installer, true); }
BENCHMARK(BM_SignedNsisInstaller)->Unit(benchmark::kMillisecond);

void BM_Signed64MiBImage(benchmark::State& state) { verify(state, files().large, true); }
BENCHMARK(BM_Signed64MiBImage)->Unit(benchmark::kMillisecond);

void BM_ExpiredSignerWithTimeStamp(benchmark::State& state) { verify(state, files().stamped, true); }
BENCHMARK(BM_ExpiredSignerWithTimeStamp)->Unit(benchmark::kMillisecond);

void BM_DeclaredTableOf3GiB(benchmark::State& state) { verify(state, files().declared, false); }
BENCHMARK(BM_DeclaredTableOf3GiB)->Unit(benchmark::kMicrosecond);

void BM_TimeStampedAgainstSystemRoots(benchmark::State& state) {
    verify(state, files().stamped_now, true, files().system_and_test_roots);
}
BENCHMARK(BM_TimeStampedAgainstSystemRoots)->Unit(benchmark::kMillisecond);

void BM_TimeStampedAfter3000JunkStampsAgainstSystemRoots(benchmark::State& state) {
    verify(state, files().junk_stamped, true, files().system_and_test_roots);
}
BENCHMARK(BM_TimeStampedAfter3000JunkStampsAgainstSystemRoots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
