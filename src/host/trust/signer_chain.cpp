/*
 * Finds the signature's single signer and verifies its chain for code signing, using the
 * signature's certificates as intermediates and the store for the stamped time.
 */
#include "host/trust/signer_chain.h"

#include <openssl/err.h>

#include "host/trust/certificate_chain.h"
#include "host/trust/trust_texts.h"

namespace host::trust {

Result<void> verify_signer_chain(PKCS7* pkcs7, std::optional<std::time_t> stamped) {
    STACK_OF(X509)* signers = PKCS7_get0_signers(pkcs7, nullptr, 0);
    ERR_clear_error();
    if (signers == nullptr || sk_X509_num(signers) != 1) {
        sk_X509_free(signers);
        return make_error(text::kNoSignerCertificate);
    }
    X509* signer = sk_X509_value(signers, 0);
    // Freeing only the stack leaves the certificate itself, owned by `pkcs7`, in place for the
    // chain check.
    sk_X509_free(signers);
    const X509StorePtr store = trust_store(stamped);
    return verify_chain(store.get(), signer, pkcs7->d.sign->cert, Usage::CodeSigning);
}

}  // namespace host::trust
