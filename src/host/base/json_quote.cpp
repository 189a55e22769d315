#include "host/base/json_quote.h"

#include <cstddef>

#include "host/base/utf8.h"

namespace host {
namespace {

void append_unicode_escape(std::string& out, char32_t code_point) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(code_point >> shift) & 0xF]);
}

// The C0 and C1 controls and DELETE: JSON demands only the first group, but
// none of them belongs raw in a script.
bool is_control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace

std::string json_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded decoded = utf8::decode(text, at);
        // The decoder's length is at least 1, so the loop always advances, even over ill-formed
        // bytes.
        at += decoded.length;
        const char32_t c = decoded.code_point;
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'<':
            case U'>':
            case U'&':
            case 0x2028:
            case 0x2029: append_unicode_escape(out, c); break;
            default:
                if (is_control(c)) {
                    append_unicode_escape(out, c);
                } else {
                    utf8::append(out, c);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace host
