// The application/x-www-form-urlencoded serializer (URL Standard), UTF-8 only.

#include <string>

#include "host/base/utf8.h"
#include "host/url/percent_encode.h"
#include "host/url/url.h"

namespace host::url {

// Joins the pairs with '&', each written as name=value with both sides percent-encoded in the form
// set; an empty list gives an empty string.
std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string output;
    // One scratch string serves every conversion, since each result is encoded before the next
    // conversion.
    std::string storage;
    for (const auto& [name, value] : pairs) {
        // The first pair always writes at least "=", so e.g. two empty pairs give "=&=".
        if (!output.empty()) output += '&';
        percent_encode(utf8::to_scalar_values(name, storage), EncodeSet::kFormUrlencoded, output);
        output += '=';
        percent_encode(utf8::to_scalar_values(value, storage), EncodeSet::kFormUrlencoded, output);
    }
    return output;
}

}  // namespace host::url
