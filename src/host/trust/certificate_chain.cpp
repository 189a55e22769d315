#include "host/trust/certificate_chain.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "host/trust/public_keys.h"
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

std::uint32_t usage_flag(Usage usage) { return usage == Usage::CodeSigning ? XKU_CODE_SIGN : XKU_TIMESTAMP; }

bool allows(X509* cert, Usage usage) {
    if ((X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) == 0) return true;
    return (X509_get_extended_key_usage(cert) & (usage_flag(usage) | XKU_ANYEKU)) != 0;
}

// Read from the extension itself: OpenSSL's usage bits leave out the
// purposes it has no name for.
bool names_time_stamping_only(X509* cert) {
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
    const bool only =
        sk_ASN1_OBJECT_num(usages) == 1 && OBJ_obj2nid(sk_ASN1_OBJECT_value(usages, 0)) == NID_time_stamp;
    EXTENDED_KEY_USAGE_free(usages);
    return only;
}

bool leaf_fits(X509* leaf, Usage usage) {
    const std::uint32_t flags = X509_get_extension_flags(leaf);
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(leaf) & KU_DIGITAL_SIGNATURE) == 0) return false;
    // An authority that may also sign code or issue certificates could
    // vouch for any time it likes; RFC 3161 tokens and countersignatures
    // are judged alike.
    return usage == Usage::CodeSigning || (names_time_stamping_only(leaf) && (flags & EXFLAG_CA) == 0);
}

bool usable_key_of(X509* cert) { return usable_signing_key(X509_get0_pubkey(cert)); }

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
        if (!usable_key_of(cert) || (!root && weak_signature(cert))) return make_error(text::kBadCertificateSignature);
    }
    for (int i = 0; i < count; ++i) {
        if (!allows(sk_X509_value(chain, i), usage)) return make_error(text::kWrongUsage);
    }
    if (count == 0 || !leaf_fits(sk_X509_value(chain, 0), usage)) return make_error(text::kWrongUsage);
    return {};
}

bool self_signed(X509* cert) { return X509_self_signed(cert, 0) == 1; }

// The bag's certificates that may link the leaf to the store: a trust anchor
// comes from the store alone, and a root that the bag offers would end a
// chain that a cross certificate in the same bag leads on to the store.
X509ListPtr links_offered(STACK_OF(X509)* bag) {
    X509ListPtr links(sk_X509_new_null());
    for (int i = 0; links && i < sk_X509_num(bag); ++i) {
        X509* cert = sk_X509_value(bag, i);
        if (!self_signed(cert) && sk_X509_push(links.get(), cert) <= 0) return nullptr;
    }
    return links;
}

// Whether a chain that found no issuer in the store stops below a root that
// only the bag offers: a root, then, that the store does not trust.
bool stops_below_a_root_of(STACK_OF(X509)* bag, X509_STORE_CTX* ctx) {
    const int error = X509_STORE_CTX_get_error(ctx);
    X509* top = X509_STORE_CTX_get_current_cert(ctx);
    if (top == nullptr ||
        (error != X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY && error != X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT)) {
        return false;
    }
    for (int i = 0; i < sk_X509_num(bag); ++i) {
        X509* cert = sk_X509_value(bag, i);
        if (self_signed(cert) && X509_check_issued(cert, top) == X509_V_OK) return true;
    }
    return false;
}

Result<void> verify(X509_STORE* store, X509* leaf, STACK_OF(X509)* untrusted, Usage usage) {
    const X509ListPtr links = links_offered(untrusted);
    X509StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!links || !ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, links.get()) != 1) {
        return make_error(text::kNoChain);
    }
    if (X509_verify_cert(ctx.get()) != 1) {
        if (stops_below_a_root_of(untrusted, ctx.get())) return make_error(text::kUntrustedRoot);
        return make_error(describe_chain_error(X509_STORE_CTX_get_error(ctx.get())));
    }
    return check_links(X509_STORE_CTX_get0_chain(ctx.get()), usage);
}

}  // namespace

Result<TrustStore> TrustStore::load() {
    X509StorePtr store(X509_STORE_new());
    const bool loaded = store && X509_STORE_set_default_paths(store.get()) == 1;
    ERR_clear_error();
    if (!loaded) return make_error(text::kNoChain);
    return TrustStore(std::move(store));
}

X509_STORE* TrustStore::at(std::optional<std::time_t> at) {
    X509_VERIFY_PARAM* param = X509_STORE_get0_param(store_.get());
    if (at) {
        X509_VERIFY_PARAM_set_time(param, *at);
    } else {
        X509_VERIFY_PARAM_clear_flags(param, X509_V_FLAG_USE_CHECK_TIME);
    }
    return store_.get();
}

Result<void> verify_chain(X509_STORE* store, X509* leaf, STACK_OF(X509)* untrusted, Usage usage) {
    auto verdict = verify(store, leaf, untrusted, usage);
    ERR_clear_error();
    return verdict;
}

}  // namespace host::trust
