// The application/x-www-form-urlencoded serializer (URL Standard), UTF-8 only.

#include <string>

#include "host/url/percent_encode.h"
#include "host/url/url.h"
#include "host/url/utf8.h"

namespace host::url {

std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string output;
    std::string storage;
    for (const auto& [name, value] : pairs) {
        if (!output.empty()) output += '&';
        percent_encode(to_scalar_values(name, storage), EncodeSet::kFormUrlencoded, output);
        output += '=';
        percent_encode(to_scalar_values(value, storage), EncodeSet::kFormUrlencoded, output);
    }
    return output;
}

}  // namespace host::url
