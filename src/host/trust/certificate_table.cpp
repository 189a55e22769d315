/*
 * Extracts the SignedData DER from a PE file's certificate table. It reads the whole table and
 * checks the single WIN_CERTIFICATE header. It then measures the DER with DerReader, requires
 * everything after it to be zero padding to the table's end, and strips the header and padding in
 * place.
 */
#include "host/trust/certificate_table.h"

#include <algorithm>

#include "host/trust/der_reader.h"
#include "host/trust/little_endian.h"
#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;
constexpr std::size_t kWinCertHeaderSize = 8;
constexpr std::size_t kEntryAlignment = 8;

}  // namespace

Result<std::vector<unsigned char>> read_signed_data(FileReader& file, const PeLayout& layout) {
    if (layout.certificate_table_size < kWinCertHeaderSize) return make_error(text::kMalformedSignature);
    auto table = file.read(layout.certificate_table_offset, layout.certificate_table_size);
    if (!table) return table.error();
    // dwLength includes the 8-byte header, so it must exceed 8 and fit within the table.
    const std::size_t length = le32(*table, 0);
    if (length <= kWinCertHeaderSize || length > table->size()) return make_error(text::kMalformedSignature);
    if (le16(*table, 4) != kWinCertRevision2 || le16(*table, 6) != kWinCertTypePkcsSignedData) {
        return make_error(text::kNoSignature);
    }

    const auto signed_data =
        DerReader({table->data() + kWinCertHeaderSize, length - kWinCertHeaderSize}).next_if(kDerSequence);
    if (!signed_data) return make_error(text::kMalformedSignature);
    const std::size_t der_end = kWinCertHeaderSize + signed_data->whole.size();
    // This rounds up to a multiple of 8. A DER of 1000 bytes ends at 1008, which is already
    // aligned. A DER of 1001 bytes ends at 1009 and pads to 1016, which must equal the table's
    // size.
    const std::size_t padded_end = (der_end + kEntryAlignment - 1) / kEntryAlignment * kEntryAlignment;
    if (padded_end != table->size() ||
        !std::all_of(table->begin() + static_cast<std::ptrdiff_t>(der_end), table->end(),
                     [](unsigned char byte) { return byte == 0; })) {
        return make_error(text::kMalformedSignature);
    }
    // The tail is erased first so that der_end still indexes the unshifted buffer.
    table->erase(table->begin() + static_cast<std::ptrdiff_t>(der_end), table->end());
    table->erase(table->begin(), table->begin() + kWinCertHeaderSize);
    return std::move(*table);
}

}  // namespace host::trust
