// A small program built on the host framework alone, driven by the
// end-to-end tests: argv names the scenario and the test's servers, stdin
// carries requests ("resize W H", "exit N"), stderr reports what happened.
#include <brotli/encode.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "host/acl/access_control.h"
#include "host/assets/embedded_assets.h"
#include "host/base/fatal.h"
#include "host/base/log_stderr.h"
#include "host/core/builder.h"
#include "host/core/context.h"

namespace {

// Set as the main window's user agent in window_settings, so the test can recognise this string in
// requests from the probe's pages.
constexpr const char* user_agent = "KiruProbe/1.0 (host framework test)";

// Writes one stderr line per call, prefixed "[probe] " and ending in a newline, so the probe's
// lines stand apart in the client output.
void report(const std::string& line) { host::log_stderr("[probe] " + line + "\n"); }

// Passes the text to host::fatal when it does not parse; otherwise returns the parsed address.
host::url::Url parse_or_die(const std::string& text) {
    auto parsed = host::url::parse(text);
    if (!parsed) host::fatal("probe: bad address " + text);
    return *parsed;
}

// Local pages and http://127.0.0.1 pages in the window "main" may call every
// probe command; every other origin and window is refused.
host::acl::AccessControlTable probe_acl() {
    // The glob matches the label "main" that window_settings gives every window. The URL pattern
    // leaves the port open, so the test's loopback server may use any port.
    auto window = host::acl::GlobPattern::compile("main");
    auto remote = host::acl::UrlPattern::compile("http://127.0.0.1:*/*");
    if (!window || !remote) host::fatal("probe: patterns do not compile");
    const std::vector<host::acl::CommandRule> rules{
        {std::nullopt, {*window}, {}, host::acl::LocalContext{}},
        {std::nullopt, {*window}, {}, host::acl::RemoteContext{*remote}},
    };
    host::acl::AccessControlTable table;
    // Each key gets the same two rules. "nope" and "plugin:nothing|x" are listed even though
    // handle_command returns false for them.
    for (const char* key : {"echo", "echo_later", "fail", "need_text", "emit", "plugin:event|listen", "plugin:event|unlisten",
                            "plugin:event|emit", "plugin:app|version", "plugin:nothing|x", "nope"}) {
        table.allowed_commands.emplace(key, rules);
    }
    table.has_app_manifest = true;
    return table;
}

// The one embedded page, "/index.html", stored compressed as the build stores its pages.
struct EmbeddedPage {
    // Brotli-compressed bytes of the page, trimmed to the real compressed length once compression
    // has run.
    std::vector<std::uint8_t> stored;
    // Length of the uncompressed HTML, handed to the asset entry next to the compressed bytes.
    std::size_t plain_size = 0;
    std::vector<host::EmbeddedAsset> assets;
    std::vector<std::int32_t> slots{0};
};

// Fills one static page, so each call overwrites the last one's content. The returned reference
// stays valid after probe_context returns, while the asset table built from it is still in use.
EmbeddedPage& embedded_page(const std::string& html) {
    static EmbeddedPage page;
    // The buffer is sized for Brotli's worst case. size is then in/out: compression reads it as
    // the capacity and writes back the compressed length, which the resize below trims to.
    std::size_t size = BrotliEncoderMaxCompressedSize(html.size());
    page.stored.resize(size);
    // Compresses in text mode with default quality and window. A zero return means failure and
    // goes to host::fatal.
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                               reinterpret_cast<const std::uint8_t*>(html.data()), &size, page.stored.data())) {
        host::fatal("probe: compression failed");
    }
    page.stored.resize(size);
    page.plain_size = html.size();
    // The single asset path, "/index.html", is the one AppPage{"/index.html"} in window_settings
    // loads for the local scenario.
    page.assets = {host::EmbeddedAsset{"/index.html", page.stored, page.plain_size, {}}};
    return page;
}

// Builds the local scenario's page. It invokes echo with text "local" and fetches a path that is
// not embedded. It then posts its href, the echo reply and that fetch's HTTP status as JSON to the
// site's /__report.
std::string local_page(const std::string& site) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>local</title></head><body><script>\n"
           "(async function () {\n"
           "  const results = { href: location.href };\n"
           "  results.echo = await window.__HOST__.core.invoke('echo', { text: 'local' });\n"
           "  results.missing = (await fetch('/missing.html')).status;\n"
           "  await fetch('" + site + "/__report', { method: 'POST', headers: { 'Content-Type': 'text/plain' },"
           " body: JSON.stringify(results) });\n"
           "})();\n"
           "</script></body></html>";
}

// In every document of the program's scheme: one call, then a report of
// where the document is, what it shows and how the call was answered; then
// back to the site's page, which decides where to go next.
std::string app_origin_script(const std::string& site) {
    // Runs in every document, but acts only when the protocol is "kiru:". A rejected echo becomes
    // {err: ...} rather than breaking the chain, so the report and the redirect still happen. The
    // site page it redirects to is http, so this script does nothing there.
    return "if (location.protocol === 'kiru:') window.addEventListener('load', function () {\n"
           "  window.__HOST__.core.invoke('echo', { text: location.href }).then(\n"
           "    (v) => ({ ok: v }), (e) => ({ err: e })).then((echo) => fetch('" + site + "/__report', {\n"
           "      method: 'POST', headers: { 'Content-Type': 'text/plain' },\n"
           "      body: JSON.stringify({ href: location.href, title: document.title, echo: echo }) }))\n"
           "  .then(() => { location.href = '" + site + "/app-origin.html'; });\n"
           "});";
}

// Fills in fixed product data and the probe ACL. Only the local and app-origin scenarios get an
// asset table; other scenarios leave context.assets unset.
host::AppContext probe_context(const std::string& scenario, const std::string& site) {
    host::AppContext context;
    context.config.product_name = "Probe";
    context.config.version = "3.4.5";
    context.config.identifier = "com.kiru.probe";
    context.config.global_page_api = true;
    context.package.name = "Probe";
    context.acl = probe_acl();
    std::optional<std::string> index_html;
    if (scenario == "local") index_html = local_page(site);
    if (scenario == "app-origin") {
        // Carries the title "embedded", which the app-origin script reports as document.title.
        index_html = "<!doctype html><html><head><title>embedded</title></head><body></body></html>";
    }
    if (index_html) {
        EmbeddedPage& page = embedded_page(*index_html);
        // Created only after embedded_page has filled the static page with this scenario's HTML.
        context.assets = std::make_unique<host::EmbeddedAssetTable>(host::EmbeddedAssetData{page.assets, page.slots, 0, {}});
    }
    return context;
}

// Returns true for the five commands it knows, once it has answered them or arranged an answer;
// returns false otherwise. For example, echo with {text: "hi"} logs "[probe] echo hi" and resolves
// "hi". Without text, it rejects with the argument error's message.
bool handle_command(host::Invoke& invoke) {
    if (invoke.command == "echo") {
        auto text = invoke.arg<std::string>("text");
        if (!text) {
            // The early return keeps a rejected call from also being logged and resolved.
            invoke.responder.reject(text.error().message);
            return true;
        }
        report("echo " + *text);
        invoke.responder.resolve(*text);
    } else if (invoke.command == "echo_later") {
        // Answered from another thread after the handler has returned.
        std::thread([responder = invoke.responder, args = invoke.args] {
            // Runs after handle_command has already returned true. args.value gives an empty
            // string when "text" is absent.
            responder.resolve(args.value("text", std::string()));
        }).detach();
    } else if (invoke.command == "fail") {
        invoke.responder.reject("failure on purpose");
    } else if (invoke.command == "need_text") {
        auto text = invoke.arg<std::string>("text");
        // The same argument check as echo, without the log line.
        text ? invoke.responder.resolve(*text) : invoke.responder.reject(text.error().message);
    } else if (invoke.command == "emit") {
        auto event = invoke.arg<std::string>("event");
        if (!event) {
            invoke.responder.reject(event.error().message);
            return true;
        }
        // From another thread, as background work emits.
        std::thread([app = invoke.app, name = *event, payload = invoke.args.value("payload", nlohmann::json())] {
            (void)app.emit_app_event(name, payload);
        }).join();
        // Because of the join above, this resolve comes only after emit_app_event has returned on
        // the other thread. Its result is discarded, so emit resolves null whatever emitting did.
        invoke.responder.resolve(nullptr);
    } else {
        // Tells the caller the command was not handled here.
        return false;
    }
    return true;
}

// Prevents the first close request and reports it as refused; later requests are only reported and
// not prevented. Any other event is taken to be FocusChanged, and only focus gains are reported.
void on_window_event(host::WindowEvent& event, int& close_requests) {
    if (auto* close = std::get_if<host::CloseRequested>(&event)) {
        report("close requested");
        // The count lives in the setup's shared_ptr, so it persists from one event to the next.
        if (++close_requests == 1) {
            close->prevent_close();
            report("close refused");
        }
    } else if (std::get<host::FocusChanged>(event).focused) {
        report("focus gained");
    }
}

// On DownloadRequested, a download of "/" keeps the proposed destination, and "/broken.txt" is
// pointed into /nonexistent-folder. Any other path goes to $HOME/chosen with the proposed file
// name, e.g. /tmp/x/file.txt becomes $HOME/chosen/file.txt. Every branch returns true.
bool on_download(const host::WebviewWindow& window, host::DownloadEvent& event) {
    if (auto* requested = std::get_if<host::DownloadRequested>(&event)) {
        report("download requested " + requested->url.href() + " " + requested->destination.string());
        // What the framework proposed stands.
        if (requested->url.pathname() == "/") return true;
        const char* home = std::getenv("HOME");
        std::filesystem::path chosen = requested->url.pathname() == "/broken.txt"
                                           ? std::filesystem::path("/nonexistent-folder/broken.txt")
                                           : std::filesystem::path(home) / "chosen" / requested->destination.filename();
        // Only $HOME/chosen is created; the /broken.txt destination's folder is left as it is.
        std::filesystem::create_directories(std::filesystem::path(home) / "chosen");
        requested->destination = chosen;
        return true;
    }
    // Any event that is not DownloadRequested is taken to be DownloadFinished. An absent path
    // prints as "-", and success prints as 1 or 0.
    const auto& finished = std::get<host::DownloadFinished>(event);
    report("download finished " + finished.url.href() + " " + (finished.path ? finished.path->string() : "-") + " " +
           (finished.success ? "1" : "0"));
    // The second download starts once the first is over, from a script of the program's.
    if (finished.url.pathname() == "/file.txt") (void)window.eval_page_script("location.href = '/broken.txt';");
    return true;
}

host::WindowSettings window_settings(const std::string& scenario, const std::string& site) {
    host::WindowSettings settings;
    settings.label = "main";
    settings.user_agent = user_agent;
    settings.initialization_scripts = {"(window.__order = window.__order || []).push('init1');",
                                       "(window.__order = window.__order || []).push('init2');"};
    // Parsed for every scenario, so a bad site goes to host::fatal even when the address is
    // replaced next.
    settings.address = parse_or_die(site + "/" + scenario + ".html");
    if (scenario == "local") settings.address = host::AppPage{"/index.html"};
    // Appended as the third script, after the two order scripts.
    if (scenario == "app-origin") settings.initialization_scripts.push_back(app_origin_script(site));
    if (scenario == "window") {
        settings.title = "Probe window";
        settings.inner_size = {640, 480};
        settings.min_inner_size = host::LogicalSize{400, 300};
    }
    if (scenario == "frameless") {
        settings.title = "Frameless";
        settings.inner_size = {400, 220};
        settings.min_inner_size = host::LogicalSize{360, 200};
        settings.resizable = false;
        settings.minimizable = false;
        settings.maximizable = false;
        settings.closable = false;
        settings.decorations = false;
        settings.shadow = false;
        settings.transparent = true;
        settings.background_color = host::Rgba{0, 0, 0, 0};
        settings.always_on_top = true;
        settings.centered = true;
    }
    // Requests for new windows are only reported; this handler opens nothing.
    settings.new_window_handler = [](const host::url::Url& url) { report("new window " + url.href()); };
    settings.download_handler = [](const host::WebviewWindow& window, host::DownloadEvent& event) {
        return on_download(window, event);
    };
    return settings;
}

// Requests from the test, one per line, taken on a thread of their own.
void read_requests(host::App app) {
    // Reads whitespace-separated words until stdin ends. Unknown words are skipped, and a
    // request's numbers are read right after its verb.
    std::string verb;
    while (std::cin >> verb) {
        if (verb == "resize") {
            int width = 0;
            int height = 0;
            std::cin >> width >> height;
            // Does nothing when no window labelled "main" is found; set_inner_size's result is
            // dropped.
            if (auto window = app.find_webview_window("main")) (void)window->set_inner_size({width, height});
        } else if (verb == "exit") {
            int code = 0;
            std::cin >> code;
            // A refused exit request is only reported, and reading continues.
            if (auto asked = app.request_app_exit(code); !asked) report("exit request failed: " + asked.error().message);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Only argv[1] (scenario) and argv[2] (site origin) are read; further arguments are ignored.
    if (argc < 3) host::fatal("usage: probe SCENARIO SITE_ORIGIN");
    const std::string scenario = argv[1];
    const std::string site = argv[2];

    host::AppBuilder builder;
    builder.invoke_handler(handle_command);
    // Scenario and site are captured by value. If the window fails to build, setup returns its
    // error before hooking events or starting the reader.
    builder.setup([scenario, site](const host::App& app) -> host::Result<void> {
        auto window = app.build_webview_window(window_settings(scenario, site));
        if (!window) return window.error();
        // Shared so the counter lives as long as the event callback that holds a copy of the
        // pointer.
        auto close_requests = std::make_shared<int>(0);
        (void)window->watch_window_events(
            [close_requests](host::WindowEvent& event) { on_window_event(event, *close_requests); });
        // Detached: the reader blocks on stdin and is never joined.
        std::thread(read_requests, app).detach();
        report("setup done");
        return {};
    });
    // The context, including the embedded page, is built here as run's argument, after the
    // handlers have been registered.
    const int code = builder.run(probe_context(scenario, site));
    report("loop ended " + std::to_string(code));
    host::App::exit_process(code);
}
