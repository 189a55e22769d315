#include "host/url/idna.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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
// full stops. Every check but the bidi rule is per label; that rule binds a
// label when any label of the name is right-to-left.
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

// Runs ToASCII, or ToUnicode when `to_ascii` is false, on `name` and
// appends the result; false when ICU fails or records an error that the
// options do not switch off.
bool append_converted(std::string_view name, bool to_ascii, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) return false;
    const auto convert = to_ascii ? uidna_nameToASCII_UTF8 : uidna_nameToUnicodeUTF8;
    std::string converted(name.size() * 2 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            convert(idna, name.data(), static_cast<int32_t>(name.size()), converted.data(),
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

bool has_punycode_label(std::string_view ascii) {
    for (std::size_t start = 0; start < ascii.size();) {
        if (ascii.compare(start, 4, "xn--") == 0) return true;
        const std::size_t dot = ascii.find('.', start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return false;
}

// Whether the ToASCII result `ascii` has right-to-left or Arabic-number text
// once decoded, which makes its name a bidi domain name. Only Punycode
// labels can hold such text.
bool has_bidi_text(std::string_view ascii) {
    if (!has_punycode_label(ascii)) return false;
    std::string unicode;
    if (!append_converted(ascii, false, unicode)) return true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(unicode.data());
    const auto length = static_cast<int32_t>(unicode.size());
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

// The pieces of a long name, cut at the first full stop after each
// kPieceSize bytes.
std::vector<std::string_view> pieces_of(std::string_view domain) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t stop = domain.size() > kPieceSize ? domain.find('.', kPieceSize)
                                                            : std::string_view::npos;
        pieces.push_back(domain.substr(0, stop));
        if (stop == std::string_view::npos) return pieces;
        domain.remove_prefix(stop + 1);
    }
}

// A right-to-left label ("xn--4db" is U+05D0 HEBREW LETTER ALEF) that meets
// the bidi rule. Put in front of a piece, it makes ICU check that piece as
// part of a bidi domain name.
constexpr std::string_view kRtlLabel = "xn--4db.";

}  // namespace

std::optional<std::string> unicode_to_ascii(std::string_view domain) {
    if (domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) {
        return std::nullopt;
    }
    std::string output;
    if (domain.size() <= kPieceSize) {
        if (!append_converted(domain, true, output)) return std::nullopt;
        return output;
    }
    const std::vector<std::string_view> pieces = pieces_of(domain);
    bool bidi = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece;
        if (!append_converted(pieces[i], true, piece)) return std::nullopt;
        bidi = bidi || has_bidi_text(piece);
        if (i != 0) output += '.';
        output += piece;
    }
    if (!bidi) return output;

    // The bidi rule binds every label of a bidi domain name, also those in
    // pieces without right-to-left text.
    output.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string prefixed(kRtlLabel);
        prefixed += pieces[i];
        std::string piece;
        if (!append_converted(prefixed, true, piece) || !piece.starts_with(kRtlLabel)) {
            return std::nullopt;
        }
        if (i != 0) output += '.';
        output.append(piece, kRtlLabel.size());
    }
    return output;
}

}  // namespace host::url
