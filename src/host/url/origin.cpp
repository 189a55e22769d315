// The origin of a URL (URL Standard, "Origin"), serialized as HTML does: a
// tuple origin as scheme "://" host [":" port], an opaque origin as "null".

#include <string>

#include "host/url/url.h"

namespace host::url {

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // Without a blob URL store the origin comes from the URL in the path.
        const Result<Url> path_url = parse(pathname());
        if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https" ||
                         path_url->scheme_ == "file")) {
            return path_url->origin();
        }
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
        scheme_ == "wss") {
        return scheme_ + "://" + host();
    }
    return "null";
}

}  // namespace host::url
