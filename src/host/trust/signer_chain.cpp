#include "host/trust/signer_chain.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "host/trust/openssl_ptr.h"
#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

const char* describe_chain_error(int error) {
    switch (error) {
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return text::kUntrustedRoot;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return text::kExpired;
        case X509_V_ERR_INVALID_PURPOSE:
            return text::kWrongUsage;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return text::kBadCertificateSignature;
        default:
            return text::kNoChain;
    }
}

// A signer whose certificate limits its uses must allow code signing.
bool may_sign_code(X509* signer) {
    const std::uint32_t flags = X509_get_extension_flags(signer);
    if ((flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0) return false;
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) == 0) return false;
    return true;
}

Result<void> verify(PKCS7* pkcs7) {
    STACK_OF(X509)* signers = PKCS7_get0_signers(pkcs7, nullptr, 0);
    if (signers == nullptr || sk_X509_num(signers) != 1) {
        sk_X509_free(signers);
        return make_error(text::kNoSignerCertificate);
    }
    X509* signer = sk_X509_value(signers, 0);
    sk_X509_free(signers);

    X509StorePtr store(X509_STORE_new());
    X509StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!store || !ctx || X509_STORE_set_default_paths(store.get()) != 1 ||
        X509_STORE_CTX_init(ctx.get(), store.get(), signer, pkcs7->d.sign->cert) != 1) {
        return make_error(text::kNoChain);
    }
    if (X509_verify_cert(ctx.get()) != 1) return make_error(describe_chain_error(X509_STORE_CTX_get_error(ctx.get())));
    if (!may_sign_code(signer)) return make_error(text::kWrongUsage);
    return {};
}

}  // namespace

Result<void> verify_signer_chain(PKCS7* pkcs7) {
    auto verdict = verify(pkcs7);
    ERR_clear_error();
    return verdict;
}

}  // namespace host::trust
