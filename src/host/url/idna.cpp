#include "host/url/idna.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace host::url {
namespace {

// Errors that the options switch off: hyphen placement is not checked when
// CheckHyphens is false, and label and name lengths only matter when
// VerifyDnsLength is true (which also rejects empty labels).
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                         UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// ICU rewrites the whole name for each label it changes, which is quadratic
// in the number of labels, so longer names are converted in pieces cut at
// full stops. Every check but the bidi rule is per label.
constexpr std::size_t kPieceSize = 4096;

// ICU's UTS #46 object is immutable and safe to share between threads.
const UIDNA* uts46() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                                UIDNA_NONTRANSITIONAL_TO_ASCII |
                                                UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                            &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// A name with right-to-left or Arabic-number text is a bidi domain name,
// whose rule binds every label, so it must be converted in one piece.
bool has_bidi_text(std::string_view domain) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(domain.data());
    const auto length = static_cast<int32_t>(domain.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        const UCharDirection direction = u_charDirection(c);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC ||
            direction == U_ARABIC_NUMBER) {
            return true;
        }
    }
    return false;
}

bool append_to_ascii(std::string_view name, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) return false;
    std::string converted(name.size() * 2 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, name.data(), static_cast<int32_t>(name.size()), converted.data(),
            static_cast<int32_t>(converted.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            converted.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return false;
        out.append(converted.data(), static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> unicode_to_ascii(std::string_view domain) {
    if (domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) {
        return std::nullopt;
    }
    std::string output;
    if (domain.size() <= kPieceSize || has_bidi_text(domain)) {
        if (!append_to_ascii(domain, output)) return std::nullopt;
        return output;
    }
    while (true) {
        const std::size_t stop = domain.size() > kPieceSize ? domain.find('.', kPieceSize)
                                                            : std::string_view::npos;
        if (!append_to_ascii(domain.substr(0, stop), output)) return std::nullopt;
        if (stop == std::string_view::npos) return output;
        output += '.';
        domain.remove_prefix(stop + 1);
    }
}

}  // namespace host::url
