// kiru-demo-site [--port N] [--force-update]
// With --port 0 the system picks a free port; the first line on stdout names it.
// Serves the demo site on 127.0.0.1:N (default 8765) and, as the "other site"
// that external links lead to, one page on 127.0.0.2:N. The version interface
// demands a forced update with --force-update, or after
//   curl -X POST -d '' 'http://127.0.0.1:N/api/demo/force-update?enabled=true'
#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include "site.h"
#include "version_api.h"

namespace {

struct Options {
    int port = 8765;
    bool force_update = false;
};

std::optional<int> parse_port(std::string_view text) {
    int port = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (err != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return std::nullopt;
    return port;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--force-update") {
            options.force_update = true;
        } else if (arg == "--port" && i + 1 < argc) {
            const auto port = parse_port(argv[++i]);
            if (!port) return std::nullopt;
            options.port = *port;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: kiru-demo-site [--port N] [--force-update]\n");
        return 2;
    }
    httplib::Server site;
    const int port_number = options->port == 0 ? site.bind_to_any_port("127.0.0.1")
                                               : (site.bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (port_number <= 0) {
        std::fprintf(stderr, "kiru-demo-site: cannot listen on 127.0.0.1:%d\n", options->port);
        return 1;
    }
    const std::string port = std::to_string(port_number);
    const demo::SiteAddresses addresses{"http://127.0.0.1:" + port, "http://127.0.0.2:" + port};
    demo::VersionApi version_api(options->force_update);
    demo::add_site_routes(site, version_api, addresses);
    demo::log_requests(site, "site");

    httplib::Server other;
    demo::add_other_site_routes(other);
    demo::log_requests(other, "other");
    std::thread other_thread;
    if (other.bind_to_port("127.0.0.2", port_number)) {
        other_thread = std::thread([&other] { other.listen_after_bind(); });
    } else {
        std::fprintf(stderr, "kiru-demo-site: no other site, 127.0.0.2:%d is taken\n", port_number);
    }

    std::printf("kiru-demo-site listening on %s/ (force update %s)\n", addresses.origin.c_str(),
                options->force_update ? "on" : "off");
    std::fflush(stdout);
    site.listen_after_bind();
    other.stop();
    if (other_thread.joinable()) other_thread.join();
    return 0;
}
