// The installer signature check: its time on real layouts, the time and peak
// memory it takes to refuse a file that declares a table of 3 GiB, the time
// of a time-stamped file with and without 3,000 junk stamps in front of its
// own (judged against the system's roots and the test root, as a real store
// holds many roots), and the time to refuse crafted signatures that fill the
// certificate table, against the time of a plain signed file: sets of
// digest algorithms, of signers with keys that cost seconds to verify with,
// and of look-alike certificates.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "crafted_signatures.h"
#include "host/trust/pe_layout.h"
#include "host/trust/signed_data_layout.h"
#include "host/trust/trust.h"
#include "shell_tools.h"
#include "signed_installer.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::Signer;

// Adds copies with `add` (one at first, to weigh one) until the certificate
// table holds as many as `size` bytes, at most its cap, allow.
void fill_table(const fs::path& file, const std::function<void(const fs::path&, std::size_t)>& add,
                std::uint64_t size = host::trust::kMaxCertificateTableSize) {
    const std::uint64_t before = test_support::image_facts(file).table_size;
    add(file, 1);
    const std::uint64_t after = test_support::image_facts(file).table_size;
    const std::uint64_t each = std::max<std::uint64_t>(after - before, 1);
    add(file, (size - after) / (each + 8));
    if (test_support::image_facts(file).table_size > host::trust::kMaxCertificateTableSize) {
        throw std::runtime_error("the copies overran the table's cap");
    }
}

void signer_copies(const fs::path& file, std::size_t count) { test_support::add_signer_copies(file, count); }
void look_alikes(const fs::path& file, std::size_t count) { test_support::add_issuer_look_alikes(file, count); }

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
    fs::path plain_signed = work.path() / "plain-signed.exe";
    fs::path digests_80000 = work.path() / "digests-80000.exe";
    fs::path signed_digests_20000 = work.path() / "signed-digests-20000.exe";
    fs::path dsa10000_signer = work.path() / "dsa10000-signer.exe";
    fs::path dsa10000_signers = work.path() / "dsa10000-signers.exe";
    fs::path rsa_e3071_signer = work.path() / "rsa-e3071-signer.exe";
    fs::path rsa_e3071_signers = work.path() / "rsa-e3071-signers.exe";
    fs::path signers_and_look_alikes = work.path() / "signers-and-look-alikes.exe";
    fs::path look_alikes_countersigned = work.path() / "look-alikes-countersigned.exe";
    fs::path full_bag_countersigned = work.path() / "full-bag-countersigned.exe";
    fs::path stamped_by_rsa_e3071 = work.path() / "stamped-by-rsa-e3071.exe";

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
        make_crafted_signatures();
    }

    void make_crafted_signatures() {
        const fs::path plain = work.path() / "plain.exe";
        kit.sign(plain, plain_signed, Signer::Trusted);
        fs::copy_file(plain_signed, digests_80000);
        test_support::add_digest_algorithms(digests_80000, 79'999);
        fs::copy_file(plain_signed, signed_digests_20000);
        test_support::add_digest_algorithms(signed_digests_20000, 20'000);

        kit.sign(plain, dsa10000_signer, Signer::Dsa10000);
        fs::copy_file(dsa10000_signer, dsa10000_signers);
        fill_table(dsa10000_signers, signer_copies);
        kit.sign(plain, rsa_e3071_signer, Signer::RsaExponentOf3071Bits);
        fs::copy_file(rsa_e3071_signer, rsa_e3071_signers);
        fill_table(rsa_e3071_signers, signer_copies);

        // Half the table signers, half look-alikes of their issuer.
        fs::copy_file(plain_signed, signers_and_look_alikes);
        fill_table(signers_and_look_alikes, signer_copies, host::trust::kMaxCertificateTableSize / 2);
        fill_table(signers_and_look_alikes, look_alikes);

        // Four countersignatures, each making the check search the bag for
        // its authority's chain.
        const test_support::TimeStamp countersignature{.protocol = test_support::StampProtocol::Authenticode,
                                                       .time = ""};
        kit.sign_stamped(plain, look_alikes_countersigned, Signer::Trusted, countersignature);
        test_support::add_copies_of_the_time_stamp(look_alikes_countersigned, 3);
        fill_table(look_alikes_countersigned, look_alikes);
        // Within the cap: as many certificates as a signature may hold, and
        // four countersignatures by an authority the store does not trust,
        // so that every one of them is weighed in full.
        kit.sign_stamped(plain, full_bag_countersigned, Signer::Trusted,
                         {.protocol = test_support::StampProtocol::Authenticode,
                          .stamper = test_support::Stamper::UntrustedRoot,
                          .time = ""});
        test_support::add_copies_of_the_time_stamp(full_bag_countersigned, 3);
        look_alikes(full_bag_countersigned,
                    host::trust::kMaxCertificates - test_support::bag_entries(full_bag_countersigned).size());
        // Four RFC 3161 tokens whose authority's key costs a private-key
        // operation per signature it verifies.
        kit.sign_stamped(plain, stamped_by_rsa_e3071, Signer::Trusted,
                         {.stamper = test_support::Stamper::RsaExponentOf3071Bits, .time = ""});
        test_support::add_copies_of_the_time_stamp(stamped_by_rsa_e3071, 3);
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

void verify(benchmark::State& state, const fs::path& file, bool expected, const fs::path& roots) {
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

// One benchmark: the file it verifies, the verdict it expects and the roots
// it is judged against.
struct Row {
    const char* name;
    fs::path Files::*file;
    bool accepted;
    bool system_roots = false;
    benchmark::TimeUnit unit = benchmark::kMillisecond;
};

const Row kRows[] = {
    {"BM_SignedNsisInstaller", &Files::installer, true},
    {"BM_Signed64MiBImage", &Files::large, true},
    {"BM_ExpiredSignerWithTimeStamp", &Files::stamped, true},
    {"BM_DeclaredTableOf3GiB", &Files::declared, false, false, benchmark::kMicrosecond},
    {"BM_TimeStampedAgainstSystemRoots", &Files::stamped_now, true, true},
    {"BM_TimeStampedAfter3000JunkStampsAgainstSystemRoots", &Files::junk_stamped, true, true},
    {"BM_PlainSignedImage", &Files::plain_signed, true},
    {"BM_EightyThousandDigestAlgorithms", &Files::digests_80000, false},
    {"BM_SignedWithTwentyThousandDigestAlgorithmsMore", &Files::signed_digests_20000, false},
    {"BM_Dsa10000Signer", &Files::dsa10000_signer, false},
    {"BM_Dsa10000SignersFillingTheTable", &Files::dsa10000_signers, false},
    {"BM_RsaExponent3071Signer", &Files::rsa_e3071_signer, false},
    {"BM_RsaExponent3071SignersFillingTheTable", &Files::rsa_e3071_signers, false},
    {"BM_SignersAndLookAlikesFillingTheTable", &Files::signers_and_look_alikes, false},
    {"BM_LookAlikesFillingTheTableWithFourCountersignatures", &Files::look_alikes_countersigned, false},
    {"BM_FullBagWithFourUntrustedCountersignatures", &Files::full_bag_countersigned, true},
    {"BM_FourStampsByAnAuthorityWithA3071BitExponent", &Files::stamped_by_rsa_e3071, true},
};

// The files are made when the first benchmark runs, not at registration.
const bool registered = [] {
    for (const Row& row : kRows) {
        benchmark::RegisterBenchmark(row.name, [row](benchmark::State& state) {
            const Files& made = files();
            verify(state, made.*row.file, row.accepted,
                   row.system_roots ? made.system_and_test_roots : made.kit.trusted_root());
        })->Unit(row.unit);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
