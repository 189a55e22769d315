/*
 * Installs the recording helper as the desktop default for some MIME types inside a temporary
 * home. It writes a desktop entry whose Exec line runs the helper on the handler's record file
 * with the opened URL, and a mimeapps.list that maps each type to that entry. The first directory
 * or file that cannot be written ends install with an error, and no handler is returned.
 */
#include "default_handler.h"

#include <fstream>

#include "tool_paths.h"

namespace e2e {
namespace {

constexpr const char* kDesktopId = "kiru-e2e-recorder.desktop";

// An argument of an Exec line, quoted as the desktop entry format asks.
std::string exec_quoted(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// The stream is closed before it is tested, so a failure that only shows when the data is flushed
// still counts as an error.
host::Result<void> write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return host::make_error("cannot write " + path.string());
    return {};
}

}  // namespace

std::vector<std::string> scheme_handler_types(const std::vector<std::string>& schemes) {
    std::vector<std::string> out;
    for (const auto& s : schemes) out.push_back("x-scheme-handler/" + s);
    return out;
}

host::Result<RecordingHandler> RecordingHandler::install(const TempHome& home,
                                                         const std::vector<std::string>& mime_types) {
    const auto applications = home.data_home() / "applications";
    std::error_code ec;
    std::filesystem::create_directories(applications, ec);
    if (ec) return host::make_error("cannot create " + applications.string() + ": " + ec.message());
    // Every run of the helper appends to this one file under the home's root.
    RecordingHandler handler(home.root() / "default-handler-calls.txt");

    std::string types;
    std::string defaults = "[Default Applications]\n";
    // For types {"x-scheme-handler/http", "x-scheme-handler/https"}, MimeType becomes
    // "x-scheme-handler/http;x-scheme-handler/https;" and each type gets its own
    // "=kiru-e2e-recorder.desktop" line.
    for (const auto& type : mime_types) {
        types += type + ";";
        defaults += type + "=" + kDesktopId + "\n";
    }
    // %u is the desktop entry field code for one URL, so GIO appends the opened address as the
    // helper's last argument.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Kiru test recorder\nExec=" +
                              exec_quoted(paths::record_args()) + " " +
                              exec_quoted(handler.record_file().string()) + " %u\nMimeType=" + types +
                              "\nNoDisplay=true\n";
    if (auto r = write_file(applications / kDesktopId, entry); !r) return r.error();
    if (auto r = write_file(home.config_home() / "mimeapps.list", defaults); !r) return r.error();
    return handler;
}

}  // namespace e2e
