#include "host/trust/image_hash.h"

#include <array>
#include <utility>

#include "host/trust/openssl_ptr.h"
#include "host/trust/trust_texts.h"

namespace host::trust {

Result<std::vector<unsigned char>> image_hash(FileReader& file, const PeLayout& layout, const EVP_MD* digest) {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), digest, nullptr) != 1) return make_error(text::kBadDigest);
    const std::uint64_t table_end = layout.certificate_table_offset + layout.certificate_table_size;
    const std::array<std::pair<std::uint64_t, std::uint64_t>, 4> hashed{{
        {0, layout.checksum_offset},
        {layout.checksum_offset + 4, layout.security_entry_offset},
        {layout.security_entry_offset + kDataDirectorySize, layout.certificate_table_offset},
        {table_end, file.size()},
    }};
    bool updated = true;
    for (const auto& [begin, end] : hashed) {
        auto streamed = file.stream(begin, end, [&](std::string_view block) {
            updated = updated && EVP_DigestUpdate(ctx.get(), block.data(), block.size()) == 1;
        });
        if (!streamed) return streamed.error();
    }
    std::vector<unsigned char> hash(static_cast<std::size_t>(EVP_MD_get_size(digest)));
    unsigned int length = 0;
    if (!updated || EVP_DigestFinal_ex(ctx.get(), hash.data(), &length) != 1) return make_error(text::kBadDigest);
    hash.resize(length);
    return hash;
}

}  // namespace host::trust
