/*
 * Computes a digest over the layout's signed ranges in their order, streaming each range from the
 * file into one EVP context.
 */
#include "host/trust/image_hash.h"

#include "host/trust/openssl_ptr.h"
#include "host/trust/trust_texts.h"

namespace host::trust {

Result<std::vector<unsigned char>> image_hash(FileReader& file, const PeLayout& layout, const EVP_MD* digest) {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), digest, nullptr) != 1) return make_error(text::kBadDigest);
    bool updated = true;
    for (const ByteRange& range : layout.signed_ranges) {
        auto streamed = file.stream(range.begin, range.end, [&](std::string_view block) {
            // The sink cannot return an error, so a failed update is remembered here and the hash
            // is refused after streaming ends.
            updated = updated && EVP_DigestUpdate(ctx.get(), block.data(), block.size()) == 1;
        });
        if (!streamed) return streamed.error();
    }
    // Sized from the digest for EVP_DigestFinal_ex to fill, then trimmed to the length that call
    // reports.
    std::vector<unsigned char> hash(static_cast<std::size_t>(EVP_MD_get_size(digest)));
    unsigned int length = 0;
    if (!updated || EVP_DigestFinal_ex(ctx.get(), hash.data(), &length) != 1) return make_error(text::kBadDigest);
    hash.resize(length);
    return hash;
}

}  // namespace host::trust
