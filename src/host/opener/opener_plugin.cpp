#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/acl/glob_pattern.h"
#include "host/core/context.h"
#include "host/opener/opener.h"
#include "host/opener/opener_scripts.h"
#include "host/url/url.h"

namespace host::opener {
namespace {

// Whether the service's plugin-wide scope admits `value` under `key`
// ("url" or "path"): some allow entry matches and no deny entry does.
bool scope_admits(const App& app, const char* key, const std::string& value) {
    const auto& scopes = app.context().acl.global_scopes;
    const auto found = scopes.find("opener");
    if (found == scopes.end()) return false;
    auto matches = [&](const std::vector<nlohmann::json>& entries) {
        for (const nlohmann::json& entry : entries) {
            const auto pattern = entry.find(key);
            if (pattern == entry.end() || !pattern->is_string()) continue;
            auto glob = acl::GlobPattern::compile(pattern->get<std::string>());
            if (glob && glob->matches(value)) return true;
        }
        return false;
    };
    return matches(found->second.allow) && !matches(found->second.deny);
}

// Only the desktop's default handler is offered: a page may not choose the program.
Result<void> refuse_named_program(const Invoke& call) {
    const auto with = call.args.find("with");
    if (with != call.args.end() && !with->is_null()) {
        return make_error("opening with a named program is not allowed");
    }
    return {};
}

Result<void> open_url(const Invoke& call) {
    auto url = call.arg<std::string>("url");
    if (!url) return url.error();
    if (auto named = refuse_named_program(call); !named) return named;
    // The scope judges the address that is opened, as the parser reads it,
    // not the text as written: "HTTPS://…" is an https address, and a text
    // that is no address at all is never handed on.
    auto address = url::parse(*url);
    if (!address || !scope_admits(call.app, "url", address->href())) {
        return make_error("Not allowed to open url " + *url);
    }
    return open_with_default_program(address->href());
}

Result<void> open_path(const Invoke& call) {
    auto path = call.arg<std::string>("path");
    if (!path) return path.error();
    if (auto named = refuse_named_program(call); !named) return named;
    if (!scope_admits(call.app, "path", *path)) return make_error("Not allowed to open path " + *path);
    return open_with_default_program(*path);
}

Result<std::vector<std::filesystem::path>> paths_to_reveal(const Invoke& call) {
    auto paths = call.arg<nlohmann::ordered_json>("paths");
    if (!paths) return paths.error();
    if (!paths->is_array() || paths->empty()) return make_error("paths must be a non-empty list of paths");
    std::vector<std::filesystem::path> files;
    for (const nlohmann::ordered_json& path : *paths) {
        if (!path.is_string()) return make_error("paths must be a non-empty list of paths");
        files.emplace_back(path.get<std::string>());
    }
    return files;
}

// Shows the files one after the other, each once the file manager has
// answered for the one before, so that a file manager that hangs holds up
// only this call and not the window. The first failure answers the call.
void reveal_from(std::vector<std::filesystem::path> files, std::size_t next, Responder responder) {
    if (next == files.size()) {
        responder.resolve(nullptr);
        return;
    }
    const std::filesystem::path file = files[next];
    reveal_in_file_manager(file, [files = std::move(files), next, responder](Result<void> shown) mutable {
        if (!shown) {
            responder.reject(shown.error().message);
            return;
        }
        reveal_from(std::move(files), next + 1, std::move(responder));
    });
}

void reveal_item_in_dir(const Invoke& call) {
    auto files = paths_to_reveal(call);
    if (!files) {
        call.responder.reject(files.error().message);
        return;
    }
    reveal_from(std::move(*files), 0, call.responder);
}

bool handle_command(Invoke& call) {
    if (call.command == "reveal_item_in_dir") {
        reveal_item_in_dir(call);
        return true;
    }
    Result<void> (*body)(const Invoke&) = nullptr;
    if (call.command == "open_url") body = open_url;
    else if (call.command == "open_path") body = open_path;
    else return false;
    if (auto done = body(call)) {
        call.responder.resolve(nullptr);
    } else {
        call.responder.reject(done.error().message);
    }
    return true;
}

}  // namespace

Plugin plugin() {
    Plugin service;
    service.name = "opener";
    service.page_scripts = {std::string(link_script())};
    service.command_handler = handle_command;
    return service;
}

}  // namespace host::opener
