/*
 * Judges public keys before OpenSSL verifies with them, reading their numbers through the provider
 * parameter interface: RSA by modulus and exponent size, DSA by the sizes of p and q, and EC by
 * its named group. The same parameter reads let same_public_key match RSA keys that EVP_PKEY_eq
 * treats as different types.
 */
#include "host/trust/public_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/objects.h>

#include "host/trust/openssl_ptr.h"

namespace host::trust {
namespace {

constexpr int kMinimumRsaBits = 1024;
constexpr int kMaximumRsaBits = 16384;
constexpr int kMaximumRsaExponentBits = 32;

bool rsa_family(const EVP_PKEY* key) {
    const int type = EVP_PKEY_get_base_id(key);
    return type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS;
}

BignumPtr number(const EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1) return nullptr;
    // The caller owns the BIGNUM that OpenSSL returns, and wrapping it frees it on every path.
    return BignumPtr(value);
}

int bits_of(const EVP_PKEY* key, const char* name) {
    const BignumPtr value = number(key, name);
    // An absent parameter reads as zero bits, which every caller below refuses.
    return value ? BN_num_bits(value.get()) : 0;
}

bool usable_rsa(const EVP_PKEY* key) {
    const int bits = EVP_PKEY_get_bits(key);
    const int exponent = bits_of(key, OSSL_PKEY_PARAM_RSA_E);
    return bits >= kMinimumRsaBits && bits <= kMaximumRsaBits && exponent > 0 &&
           exponent <= kMaximumRsaExponentBits;
}

bool usable_dsa(const EVP_PKEY* key) {
    const int p = bits_of(key, OSSL_PKEY_PARAM_FFC_P);
    const int q = bits_of(key, OSSL_PKEY_PARAM_FFC_Q);
    // For example, a p of 3,072 bits with a q of 256 passes, while a p of 1,024 bits fails
    // whatever q is.
    return (p == 2048 || p == 3072) && q >= 224;
}

bool on_known_curve(const EVP_PKEY* key) {
    char name[80];
    std::size_t length = 0;
    if (EVP_PKEY_get_group_name(key, name, sizeof name, &length) != 1) return false;
    const int curve = OBJ_txt2nid(name);
    return curve == NID_X9_62_prime256v1 || curve == NID_secp384r1 || curve == NID_secp521r1;
}

bool same_number(const EVP_PKEY* a, const EVP_PKEY* b, const char* name) {
    const BignumPtr x = number(a, name);
    const BignumPtr y = number(b, name);
    return x && y && BN_cmp(x.get(), y.get()) == 0;
}

}  // namespace

bool usable_signing_key(const EVP_PKEY* key) {
    if (key == nullptr) return false;
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
        case EVP_PKEY_RSA_PSS: return usable_rsa(key);
        case EVP_PKEY_DSA: return usable_dsa(key);
        case EVP_PKEY_EC: return on_known_curve(key);
        default: return true;
    }
}

bool usable_certificate_keys(STACK_OF(X509)* bag) {
    for (int i = 0; i < sk_X509_num(bag); ++i) {
        // One key outside the limits rejects the whole bag; an empty bag passes.
        if (!usable_signing_key(X509_get0_pubkey(sk_X509_value(bag, i)))) return false;
    }
    return true;
}

bool same_public_key(const EVP_PKEY* a, const EVP_PKEY* b) {
    if (a == nullptr || b == nullptr) return false;
    // EVP_PKEY_eq can report an rsaEncryption key and an RSA-PSS key as unequal even when they
    // share one modulus and exponent, so those two numbers are compared directly.
    if (EVP_PKEY_eq(a, b) == 1) return true;
    return rsa_family(a) && rsa_family(b) && same_number(a, b, OSSL_PKEY_PARAM_RSA_N) &&
           same_number(a, b, OSSL_PKEY_PARAM_RSA_E);
}

}  // namespace host::trust
