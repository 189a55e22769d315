#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace test_support {

// Who answers a time-stamp request.
enum class Stamper {
    Trusted,            // a time-stamping certificate under the trusted root
    UntrustedRoot,      // the same under the root nobody trusts
    UnderCodeOnlyCa,    // under an intermediate limited to code signing
    ExpiredCodeSigner,  // the expired signer's own certificate, which may not stamp time
    NoNamedUsage,       // a certificate under the trusted root that names no extended usage at all
    ForCodeAndTime,     // a certificate under the trusted root for both code signing and time stamping
    ExpiredSignersKey,  // a time-stamping certificate of its own for the expired signer's key
    ExpiredForCodeAndTimeItself,  // the expired signer that may also stamp time, stamping itself
    RsaPss,                       // a time-stamping certificate under the trusted root with an RSA-PSS key
    ExpiredRsaSignersKeyAsRsaPss,  // a time-stamping certificate whose key is the expired RSA signer's, as RSA-PSS
    CertificateSigningOnly,       // for time stamping only, but its key usage allows certificate signing only
    ItselfACa,                    // for time stamping only, and a CA
    ExpiredSince,                 // for time stamping, valid from 2019-06-01 for three years only
    RsaExponentOf3071Bits,        // a time-stamping certificate for RSA-3072 with a public exponent of 3,071 bits
};

enum class StampProtocol {
    Rfc3161,       // osslsigncode -ts, answered by openssl ts -reply
    Authenticode,  // osslsigncode -t, answered by openssl cms -sign: a PKCS #9 countersignature
};

// Inside the expired signer's year of validity.
inline constexpr const char* kWhileExpiredSignerWasValid = "2020-01-01 12:00:00";

struct TimeStamp {
    StampProtocol protocol = StampProtocol::Rfc3161;
    Stamper stamper = Stamper::Trusted;
    // The authority's clock, as faketime reads it; empty for the real clock.
    std::string time = kWhileExpiredSignerWasValid;
    // The authority stamps a changed copy of the digest it is sent.
    bool over_other_bytes = false;
    // An RFC 3161 token names the authority's certificate in its signed
    // attributes, as RFC 3161 demands.
    bool names_its_certificate = true;
};

// The files of the certificate that signs the stamps.
struct StamperFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
    std::filesystem::path issuers;  // its chain without itself, sent along with each stamp
    bool rsa_pss = false;           // the key is RSA-PSS, which only openssl cms signs with
};

// A time-stamping authority on 127.0.0.1 and a port the system picks, made of
// the openssl tool: RFC 3161 queries are answered by `openssl ts -reply`, the
// older Authenticode requests (a base64 PKCS #7 carrying the signature value)
// by `openssl cms -sign` over that value; both run under faketime when the
// stamp names a time.
class TimeStampAuthority {
public:
    TimeStampAuthority(const std::filesystem::path& work, StamperFiles files, TimeStamp stamp);
    ~TimeStampAuthority();
    TimeStampAuthority(const TimeStampAuthority&) = delete;
    TimeStampAuthority& operator=(const TimeStampAuthority&) = delete;

    [[nodiscard]] std::string url() const;

private:
    std::string answer_rfc3161(std::string query) const;
    std::string answer_authenticode(const std::string& request) const;
    // Whether tokens are drafted, then signed anew by openssl cms, which signs
    // as openssl ts cannot: with RSA-PSS, or without naming its certificate.
    bool drafted() const;
    // Signs `in` with openssl cms, at the stamp's time, as the stamper, with
    // RSA-PSS padding for an RSA-PSS key, and `options` besides.
    void sign_with_cms(const std::filesystem::path& in, const std::string& options,
                       const std::filesystem::path& out) const;

    std::filesystem::path work_;
    StamperFiles files_;
    TimeStamp stamp_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
    std::thread listener_;
};

}  // namespace test_support
