// The URL serializer and the URL path serializer (URL Standard, "URL
// serializing").

#include <string>

#include "host/url/url.h"

namespace host::url {

std::string Url::href() const {
    std::string output = scheme_;
    output += ':';
    if (host_) {
        output += "//";
        if (!username_.empty() || !password_.empty()) {
            output += username_;
            if (!password_.empty()) {
                output += ':';
                output += password_;
            }
            output += '@';
        }
        output += *host_;
        if (port_) {
            output += ':';
            output += std::to_string(*port_);
        }
    }
    // Without the "/." a path starting with an empty segment would read back
    // as a host.
    if (!host_ && !opaque_path_ && path_.size() > 1 && path_.front().empty()) output += "/.";
    output += pathname();
    if (query_) {
        output += '?';
        output += *query_;
    }
    if (fragment_) {
        output += '#';
        output += *fragment_;
    }
    return output;
}

std::string Url::pathname() const {
    if (opaque_path_) return *opaque_path_;
    std::string output;
    for (const std::string& segment : path_) {
        output += '/';
        output += segment;
    }
    return output;
}

}  // namespace host::url
