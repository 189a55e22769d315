/*
 * Runs the whole Authenticode check in a fixed order: open the file, read its PE layout, take the
 * signed data, decode it, compare the image hash, check certificate keys and signed content, then
 * find the signer, load the trust store, weigh a time stamp and verify the chain at that time.
 * Each step passes on the first failure unchanged, so later steps rely on the earlier ones having
 * passed.
 */
#include "host/trust/trust.h"

#include <openssl/crypto.h>

#include "host/trust/authenticode_signature.h"
#include "host/trust/certificate_chain.h"
#include "host/trust/certificate_table.h"
#include "host/trust/file_reader.h"
#include "host/trust/image_hash.h"
#include "host/trust/pe_layout.h"
#include "host/trust/public_keys.h"
#include "host/trust/signer_certificate.h"
#include "host/trust/time_stamp.h"
#include "host/trust/trust_texts.h"

namespace host::trust {

Result<void> verify_installer_signature(const std::filesystem::path& file) {
    auto reader = FileReader::open(file);
    if (!reader) return reader.error();
    auto layout = read_pe_layout(*reader);
    if (!layout) return layout.error();
    auto signed_data = read_signed_data(*reader, *layout);
    if (!signed_data) return signed_data.error();
    auto signature = decode_authenticode(*signed_data);
    if (!signature) return signature.error();

    auto hash = image_hash(*reader, *layout, signature->digest);
    if (!hash) return hash.error();
    // The size check comes first so CRYPTO_memcmp reads within both buffers; it compares in time
    // independent of where the bytes differ.
    if (hash->size() != signature->image_hash.size() ||
        CRYPTO_memcmp(hash->data(), signature->image_hash.data(), hash->size()) != 0) {
        return make_error(text::kBadDigest);
    }
    PKCS7* pkcs7 = signature->pkcs7.get();
    if (!usable_certificate_keys(pkcs7->d.sign->cert)) return make_error(text::kBadCertificateSignature);
    if (auto signed_content = verify_signed_content(*signature); !signed_content) return signed_content;

    auto signer = signer_certificate(pkcs7);
    if (!signer) return signer.error();
    auto store = TrustStore::load();
    if (!store) return store.error();
    // Weighed only after the content verifies; with no valid stamp the chain is judged against the
    // store for now.
    const auto stamped = verified_time_stamp(pkcs7, *signer, *store);
    return verify_chain(store->at(stamped), *signer, pkcs7->d.sign->cert, Usage::CodeSigning);
}

}  // namespace host::trust
