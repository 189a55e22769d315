#pragma once

#include <ctime>
#include <optional>
#include <utility>

#include <openssl/x509.h>

#include "host/base/result.h"
#include "host/trust/openssl_ptr.h"

namespace host::trust {

enum class Usage { CodeSigning, TimeStamping };

// The system's trust store (OpenSSL's default paths, so SSL_CERT_FILE and
// SSL_CERT_DIR apply), loaded once per check: loading the system's roots
// costs far more than any verification made against them.
class TrustStore {
public:
    [[nodiscard]] static Result<TrustStore> load();

    // The store, judging validity at `at` (or at the current time) until it
    // is asked for another time; it is also handed to OpenSSL calls that
    // build chains of their own.
    [[nodiscard]] X509_STORE* at(std::optional<std::time_t> at);

private:
    explicit TrustStore(X509StorePtr store) : store_(std::move(store)) {}

    X509StorePtr store_;
};

// Builds the chain of `leaf` through `untrusted` to a root of `store`, valid
// at the store's time, and refuses weak links and links that may not vouch
// for `usage`. Only the store holds trust anchors: the bag's self-signed
// certificates link nothing, and a chain that stops below one of them ends in
// an untrusted root. Every certificate that restricts its extended key usage
// must allow that usage or any usage; the leaf's key usage, when it has one,
// must allow digital signatures; a time-stamping leaf must name time stamping
// as its only extended key usage and be no CA. A weak link is a certificate
// signed with MD2, MD4 or MD5 or one whose key is not a usable signing key
// (public_keys.h); SHA-1 signatures stay accepted. The keys of `untrusted`
// are used to verify the chain, so they must have been judged already
// (usable_certificate_keys).
[[nodiscard]] Result<void> verify_chain(X509_STORE* store, X509* leaf, STACK_OF(X509)* untrusted, Usage usage);

}  // namespace host::trust
