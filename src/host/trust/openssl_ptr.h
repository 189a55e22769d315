/*
 * Aliases of std::unique_ptr whose deleter calls the OpenSSL free function given as a template
 * argument, so each owned OpenSSL object is released once when its holder goes out of scope.
 */
#pragma once

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

namespace host::trust {

// Holds no state, because the free function is part of the type, so the deleter adds nothing to
// the size of each pointer.
template <auto Free>
struct OpenSslFree {
    template <class T>
    void operator()(T* p) const {
        // Called only with a non-null pointer, since unique_ptr skips its deleter for null.
        Free(p);
    }
};

template <class T, auto Free>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree<Free>>;

// Frees the stack alone: its certificates belong to someone else.
inline void free_stack_only(STACK_OF(X509)* stack) { sk_X509_free(stack); }

using BignumPtr = OpenSslPtr<BIGNUM, BN_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free>;
using BioChainPtr = OpenSslPtr<BIO, BIO_free_all>;
using MdCtxPtr = OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using Pkcs7Ptr = OpenSslPtr<PKCS7, PKCS7_free>;
using SignerInfoPtr = OpenSslPtr<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>;
using TstInfoPtr = OpenSslPtr<TS_TST_INFO, TS_TST_INFO_free>;
using X509Ptr = OpenSslPtr<X509, X509_free>;
using X509ListPtr = OpenSslPtr<STACK_OF(X509), free_stack_only>;
using X509SigPtr = OpenSslPtr<X509_SIG, X509_SIG_free>;
using X509StorePtr = OpenSslPtr<X509_STORE, X509_STORE_free>;
using X509StoreCtxPtr = OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;

}  // namespace host::trust
