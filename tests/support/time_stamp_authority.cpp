/*
 * Runs a throwaway HTTP time-stamping authority on the loopback address for tests, answering with
 * the openssl tool. The constructor writes the serial and TSA config files, and makes a draft key
 * when needed. It then registers one POST handler, binds a port and starts a listener thread; the
 * destructor waits for that loop to start or end before stopping it. The handler dispatches on
 * Content-Type: RFC 3161 queries go to answer_rfc3161, and every other body is treated as a base64
 * Authenticode request. Each answer is built through fixed file names in work_, so every request
 * overwrites the previous request's files.
 */
#include "time_stamp_authority.h"

#include <httplib.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>

#include <chrono>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "shell_tools.h"

namespace test_support {
namespace {

// The content octets of the DER element reached from the outermost one by
// taking, at each step, the child of that index: where they start and how many.
std::pair<std::size_t, std::size_t> locate(const std::string& der, std::initializer_list<int> path) {
    const auto* base = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* p = base;
    long length = 0;
    int tag = 0;
    int cls = 0;
    // ASN1_get_object sets bit 0x80 on a malformed header; on success p points at the outer
    // element's content and length holds its content length.
    if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(der.size())) & 0x80) {
        throw std::runtime_error("not DER");
    }
    // Each step walks the current element's children from its first one, so a path of {1, 1} means
    // the second child of the second child of the outermost element.
    for (int index : path) {
        const unsigned char* end = p + length;
        for (int i = 0;; ++i) {
            long child_length = 0;
            // Reading a child's header moves p to that child's content; a path index past the last
            // child hits end and throws.
            if (p >= end || (ASN1_get_object(&p, &child_length, &tag, &cls, end - p) & 0x80)) {
                throw std::runtime_error("no such DER element");
            }
            if (i == index) {
                length = child_length;
                break;
            }
            // Skips the child's content so p lands on the next sibling's header.
            p += child_length;
        }
    }
    // The start is an offset from the beginning of der, ready for substr or indexing.
    return {static_cast<std::size_t>(p - base), static_cast<std::size_t>(length)};
}

std::string base64_decode(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ') compact += c;
    // EVP_DecodeBlock writes 3 bytes per 4 characters, and the whitespace is stripped first
    // because it would count as input.
    std::string bytes(compact.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(compact.data()), static_cast<int>(compact.size()));
    if (n < 0) throw std::runtime_error("bad base64");
    // EVP_DecodeBlock counts the padded zero bytes too, so they are taken off: "QQ==" decodes to n
    // = 3, padding 2, one byte.
    std::size_t padding = 0;
    while (padding < compact.size() && compact[compact.size() - 1 - padding] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(n) - padding);
    return bytes;
}

std::string base64_encode(const std::string& bytes) {
    // The extra byte is for the terminating NUL that EVP_EncodeBlock writes; its return value
    // excludes it, so one input byte gives a buffer of 5 and a result of 4 characters.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

TimeStampAuthority::TimeStampAuthority(const std::filesystem::path& work, StamperFiles files, TimeStamp stamp)
    : work_(work), files_(std::move(files)), stamp_(std::move(stamp)), server_(std::make_unique<httplib::Server>()) {
    std::filesystem::create_directories(work_);
    // The serial file is named in tsa.cnf, and openssl ts reads and advances it on each reply.
    write_file(work_ / "serial", "01\n");
    // A drafted token is first signed with this self-signed P-256 key, and that signature is then
    // replaced by sign_with_cms.
    if (drafted()) {
        run_quietly("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                    quoted(work_ / "draft.key") + " -out " + quoted(work_ / "draft.pem") +
                    " -subj '/CN=Kiru test draft' -addext keyUsage=critical,digitalSignature"
                    " -addext extendedKeyUsage=critical,timeStamping");
    }
    write_file(work_ / "tsa.cnf", "[tsa]\ndefault_tsa = stamper\n[stamper]\nserial = " + (work_ / "serial").string() +
                                      "\nsigner_digest = sha256\ndefault_policy = 1.3.6.1.4.1.99999.1\n"
                                      "digests = sha1, sha256, sha384, sha512\ness_cert_id_alg = sha256\n");
    server_->Post("/", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Content-Type") == "application/timestamp-query") {
            res.set_content(answer_rfc3161(req.body), "application/timestamp-reply");
        } else {
            res.set_content(answer_authenticode(req.body), "application/octet-stream");
        }
    });
    // The system picks the port; url() reports it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    // Requests queue on the bound socket until the loop accepts them.
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        // Lets the destructor stop waiting if the loop returns without ever running.
        stopped_ = true;
    });
}

TimeStampAuthority::~TimeStampAuthority() {
    // stop() is a no-op until the accept loop runs.
    while (!server_->is_running() && !stopped_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    listener_.join();
}

std::string TimeStampAuthority::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string TimeStampAuthority::answer_rfc3161(std::string query) const {
    if (stamp_.over_other_bytes) {
        // TimeStampReq: version, then messageImprint { hashAlgorithm, hashedMessage }.
        const auto [at, length] = locate(query, {1, 1});
        // Inverts every bit of the last byte of hashedMessage, so the token covers a digest other
        // than the one sent.
        query[at + length - 1] = static_cast<char>(~query[at + length - 1]);
    }
    write_file(work_ / "query.tsq", query);
    const bool draft = drafted();
    run_quietly(at_time(stamp_.time) + "openssl ts -reply -config " + quoted(work_ / "tsa.cnf") + " -queryfile " +
        quoted(work_ / "query.tsq") + " -signer " + quoted(draft ? work_ / "draft.pem" : files_.certificate) +
        " -inkey " + quoted(draft ? work_ / "draft.key" : files_.key) + " -chain " + quoted(files_.issuers) +
        " -out " + quoted(work_ / "reply.tsr"));
    // The draft's signature is discarded. Its TSTInfo is extracted without checking the draft
    // certificate, signed again by the real stamper (with -cades only when the token is to name
    // its certificate) and wrapped as a reply.
    if (draft) {
        // The draft's TSTInfo, signed anew and wrapped as a granted reply.
        run_quietly("openssl ts -reply -in " + quoted(work_ / "reply.tsr") + " -token_out -out " +
                    quoted(work_ / "draft.tst"));
        run_quietly("openssl cms -verify -noverify -inform DER -in " + quoted(work_ / "draft.tst") + " -out " +
                    quoted(work_ / "tst-info.der"));
        sign_with_cms(work_ / "tst-info.der",
                      std::string(stamp_.names_its_certificate ? " -cades" : "") + " -econtent_type id-smime-ct-TSTInfo",
                      work_ / "token.der");
        run_quietly("openssl ts -reply -token_in -in " + quoted(work_ / "token.der") + " -out " +
                    quoted(work_ / "reply.tsr"));
    }
    return read_file(work_ / "reply.tsr");
}

bool TimeStampAuthority::drafted() const { return files_.rsa_pss || !stamp_.names_its_certificate; }

void TimeStampAuthority::sign_with_cms(const std::filesystem::path& in, const std::string& options,
                                       const std::filesystem::path& out) const {
    const std::string pss_padding = files_.rsa_pss ? " -keyopt rsa_padding_mode:pss" : "";
    run_quietly(at_time(stamp_.time) + "openssl cms -sign -binary -nodetach -nosmimecap -md sha256 -outform DER" +
                options + " -in " + quoted(in) + " -signer " + quoted(files_.certificate) + " -inkey " +
                quoted(files_.key) + pss_padding + " -certfile " + quoted(files_.issuers) + " -out " + quoted(out));
}

std::string TimeStampAuthority::answer_authenticode(const std::string& request) const {
    // TimeStampRequest: countersignatureType, then the content
    // { contentType, [0] { the signature value } }.
    const std::string der = base64_decode(request);
    // This path leads to the content of the signature value's OCTET STRING inside [0].
    const auto [at, length] = locate(der, {1, 1, 0});
    std::string value = der.substr(at, length);
    if (stamp_.over_other_bytes) value.back() = static_cast<char>(~value.back());
    write_file(work_ / "value.bin", value);
    sign_with_cms(work_ / "value.bin", "", work_ / "reply.der");
    // Authenticode replies travel as base64 text, matching the base64 request.
    return base64_encode(read_file(work_ / "reply.der"));
}

}  // namespace test_support
