#pragma once

// A site whose version interface forces an update, the installers it can
// name, and the update window the client brings up for it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "client_session.h"
#include "signed_installer.h"
#include "temp_folder.h"

namespace e2e {

inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Installer images made once per test binary with the shared code-signing kit.
class InstallerImages {
public:
    // Code sections of this size make bodies of a few hundred KiB, several progress steps long.
    static constexpr std::uint32_t kCodeSize = 640 * 1024;

    static const InstallerImages& get() {
        static const InstallerImages images;
        return images;
    }

    // Signed by a code-signing certificate under the trusted test root.
    [[nodiscard]] const std::string& signed_bytes() const { return signed_; }
    // The signed image with one code byte flipped afterwards.
    [[nodiscard]] const std::string& tampered_bytes() const { return tampered_; }
    // An image of exactly `size` bytes (a multiple of 512) that carries no signature.
    [[nodiscard]] std::string unsigned_bytes(std::uint32_t size) const {
        const auto file = work_.path() / ("unsigned-" + std::to_string(size) + ".exe");
        test_support::write_minimal_pe(file, test_support::PeFormat::Pe32, size - 0x200);
        return read_bytes(file);
    }
    // The client's trust store: the trusted test root alone.
    [[nodiscard]] Environment trust_env() const {
        Environment env;
        env.set("SSL_CERT_FILE", kit_.trusted_root().string()).set("SSL_CERT_DIR", kit_.empty_folder().string());
        return env;
    }

private:
    InstallerImages() {
        const auto plain = work_.path() / "plain.exe";
        const auto signed_file = work_.path() / "signed.exe";
        test_support::write_minimal_pe(plain, test_support::PeFormat::Pe32, kCodeSize);
        kit_.sign(plain, signed_file, test_support::Signer::Trusted);
        signed_ = read_bytes(signed_file);
        test_support::flip_byte(signed_file, test_support::kCodeSectionOffset + kCodeSize / 2);
        tampered_ = read_bytes(signed_file);
    }

    test_support::CodeSigningKit kit_;
    TempFolder work_;
    std::string signed_;
    std::string tampered_;
};

// GIO's type for a downloaded .exe, for which the recording handler can stand in.
inline const std::string kInstallerMimeType = "application/x-ms-dos-executable";

struct ForcedUpdate {
    std::string title;
    std::string content;
    std::string button_title;
    std::string installer_url;
};

// The version interface answers every query with a forced update.
inline void serve_forced_update(LoopbackServer& site, const ForcedUpdate& update) {
    const nlohmann::json reply{{"success", true},
                               {"data",
                                {{"force_update", true},
                                 {"title", update.title},
                                 {"content", update.content},
                                 {"button_title", update.button_title},
                                 {"download", {{"windows", update.installer_url}}}}}};
    site.get("/api/client/version", [body = reply.dump()](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json; charset=utf-8");
    });
}

// The client's window titled as the update window, once it is shown.
inline std::optional<WindowId> wait_for_update_window(ClientSession& session, Timeout timeout) {
    std::optional<WindowId> found;
    wait_until(
        [&] {
            for (const WindowId window : windows_of_process(session.x().display(), session.client().pid()))
                if (window_title(session.x().display(), window) == "发现新版本") found = window;
            return found.has_value();
        },
        timeout);
    return found;
}

}  // namespace e2e
