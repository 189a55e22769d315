/*
 * Returns the signature's single signer certificate, or the "signer invalid or not found" text
 * when it names none or several.
 */
#include "host/trust/signer_certificate.h"

#include <openssl/err.h>

#include "host/trust/trust_texts.h"

namespace host::trust {

Result<X509*> signer_certificate(PKCS7* pkcs7) {
    STACK_OF(X509)* signers = PKCS7_get0_signers(pkcs7, nullptr, 0);
    // A failed signer lookup leaves entries on OpenSSL's error queue, which later calls would
    // otherwise report.
    ERR_clear_error();
    X509* signer = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
    sk_X509_free(signers);
    if (signer == nullptr) return make_error(text::kNoSignerCertificate);
    return signer;
}

}  // namespace host::trust
