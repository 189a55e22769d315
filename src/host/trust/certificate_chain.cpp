#include "host/trust/certificate_chain.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

constexpr int kMinimumRsaBits = 1024;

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

std::uint32_t usage_flag(Usage usage) { return usage == Usage::CodeSigning ? XKU_CODE_SIGN : XKU_TIMESTAMP; }

bool allows(X509* cert, Usage usage) {
    if ((X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) == 0) return true;
    return (X509_get_extended_key_usage(cert) & (usage_flag(usage) | XKU_ANYEKU)) != 0;
}

bool leaf_fits(X509* leaf, Usage usage) {
    const std::uint32_t flags = X509_get_extension_flags(leaf);
    if (usage == Usage::TimeStamping) {
        return (flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(leaf) & XKU_TIMESTAMP) != 0;
    }
    return (flags & EXFLAG_KUSAGE) == 0 || (X509_get_key_usage(leaf) & KU_DIGITAL_SIGNATURE) != 0;
}

bool weak_key(X509* cert) {
    const EVP_PKEY* key = X509_get0_pubkey(cert);
    if (key == nullptr) return false;
    const int type = EVP_PKEY_get_base_id(key);
    return (type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS) && EVP_PKEY_get_bits(key) < kMinimumRsaBits;
}

bool weak_signature(X509* cert) {
    int digest = NID_undef;
    if (OBJ_find_sigid_algs(X509_get_signature_nid(cert), &digest, nullptr) != 1) return false;
    return digest == NID_md2 || digest == NID_md4 || digest == NID_md5;
}

Result<void> check_links(STACK_OF(X509)* chain, Usage usage) {
    const int count = sk_X509_num(chain);
    for (int i = 0; i < count; ++i) {
        X509* cert = sk_X509_value(chain, i);
        // The root's own signature vouches for nothing, so its digest is no weakness.
        const bool root = i == count - 1;
        if (weak_key(cert) || (!root && weak_signature(cert))) return make_error(text::kBadCertificateSignature);
    }
    for (int i = 0; i < count; ++i) {
        if (!allows(sk_X509_value(chain, i), usage)) return make_error(text::kWrongUsage);
    }
    if (count == 0 || !leaf_fits(sk_X509_value(chain, 0), usage)) return make_error(text::kWrongUsage);
    return {};
}

Result<void> verify(X509_STORE* store, X509* leaf, STACK_OF(X509)* untrusted, Usage usage) {
    X509StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (store == nullptr || !ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, untrusted) != 1) {
        return make_error(text::kNoChain);
    }
    if (X509_verify_cert(ctx.get()) != 1) return make_error(describe_chain_error(X509_STORE_CTX_get_error(ctx.get())));
    return check_links(X509_STORE_CTX_get0_chain(ctx.get()), usage);
}

}  // namespace

X509StorePtr trust_store(std::optional<std::time_t> at) {
    X509StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) return nullptr;
    if (at) X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()), *at);
    return store;
}

Result<void> verify_chain(X509_STORE* store, X509* leaf, STACK_OF(X509)* untrusted, Usage usage) {
    auto verdict = verify(store, leaf, untrusted, usage);
    ERR_clear_error();
    return verdict;
}

}  // namespace host::trust
