#include <openssl/ts.h>

#include "host/trust/asn1_values.h"
#include "host/trust/certificate_chain.h"
#include "host/trust/digest_algorithms.h"
#include "host/trust/openssl_ptr.h"
#include "host/trust/time_stamp_forms.h"

namespace host::trust {

std::optional<std::time_t> rfc3161_time(const ASN1_STRING* token_der, const ASN1_OCTET_STRING* signature_value) {
    const unsigned char* p = ASN1_STRING_get0_data(token_der);
    Pkcs7Ptr token(d2i_PKCS7(nullptr, &p, ASN1_STRING_length(token_der)));
    if (!token || !names_known_digests_only(token.get())) return std::nullopt;
    TstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
    if (!info) return std::nullopt;

    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
    const EVP_MD* digest = known_digest(TS_MSG_IMPRINT_get_algo(imprint));
    if (digest == nullptr || !digest_equals(digest, ASN1_STRING_get0_data(signature_value),
                                            static_cast<std::size_t>(ASN1_STRING_length(signature_value)),
                                            TS_MSG_IMPRINT_get_msg(imprint))) {
        return std::nullopt;
    }
    const auto time = to_time(TS_TST_INFO_get_time(info.get()));
    if (!time) return std::nullopt;

    // The token's signature, its authority's chain for time stamping and the
    // authority's certificate named in the signed attributes; then our own
    // rules for the links of that chain.
    X509StorePtr store = trust_store(*time);
    X509* authority = nullptr;
    if (!store || TS_RESP_verify_signature(token.get(), nullptr, store.get(), &authority) != 1) return std::nullopt;
    X509Ptr held(authority);
    if (!verify_chain(store.get(), authority, token->d.sign->cert, Usage::TimeStamping)) return std::nullopt;
    return time;
}

}  // namespace host::trust
