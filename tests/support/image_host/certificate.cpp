#include "certificate.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace image_host {

namespace {

// Lets FilePtr close the stream on every path, a throw from fail included.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

[[noreturn]] void fail(const std::string& what) {
  // ERR_error_string_n truncates the text to fit the 256 bytes and terminates it.
  char reason[256] = {};
  ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
  throw std::runtime_error(what + ": " + reason);
}

// These OpenSSL calls report success as 1 and failure as 0 or less, so any result of 0 or below
// fails.
void check(int result, const char* what) {
  if (result <= 0) fail(what);
}

PkeyPtr make_key() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("EC key generation");
  return key;
}

void set_random_serial(X509& cert) {
  unsigned char bytes[16];
  check(RAND_bytes(bytes, sizeof bytes), "serial");
  // A first byte of 0xF3 becomes 0x73, so the 16 bytes never read as a negative number.
  bytes[0] &= 0x7f;  // a serial is a positive integer
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(bytes, sizeof bytes, nullptr),
                                                     BN_free);
  if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(&cert))) fail("serial");
}

struct Validity {
  long from_seconds;  // relative to now
  long until_seconds;
};
// Starts an hour back so that a clock a little behind still accepts it.
constexpr Validity kCurrent{-3600, 30L * 24 * 3600};
// Runs from 30 days back to 1 day back, so it has expired for any clock within a day of ours.
constexpr Validity kEnded{-30L * 24 * 3600, -24L * 3600};

X509Ptr new_certificate(const char* common_name, EVP_PKEY& key, Validity validity = kCurrent) {
  X509Ptr cert(X509_new());
  if (!cert) fail("X509_new");
  check(X509_set_version(cert.get(), X509_VERSION_3), "version");
  set_random_serial(*cert);
  // Each time is set to now plus the offset in seconds, so a negative offset lies in the past.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.from_seconds) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.until_seconds))
    fail("validity");
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0),
        "subject");
  check(X509_set_pubkey(cert.get(), &key), "public key");
  return cert;
}

void add_extension(X509& cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // With no issuer the certificate is its own issuer, which the CA's "hash" key identifier needs;
  // the key was set by new_certificate before any extension.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : &cert, &cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) fail(std::string("extension ") + OBJ_nid2sn(nid));
  const int added = X509_add_ext(&cert, extension, -1);
  // Freed before the check may throw, so a failed add still releases it.
  X509_EXTENSION_free(extension);
  check(added, "add extension");
}

X509Ptr make_ca(EVP_PKEY& ca_key) {
  X509Ptr ca = new_certificate("Lumastra Test CA", ca_key);
  // Self-signed: the issuer name is the CA's own subject, and it signs with its own key.
  check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())), "issuer");
  add_extension(*ca, nullptr, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(*ca, nullptr, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(*ca, nullptr, NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), &ca_key, EVP_sha256()), "CA signature");
  return ca;
}

X509Ptr make_server_cert(EVP_PKEY& server_key, X509& ca, EVP_PKEY& ca_key,
                         CertificateFault fault) {
  // One fault at a time: other_name changes the names, expired the validity, and unknown_ca
  // nothing here, as make_test_credentials swaps the anchor instead.
  const bool other_name = fault == CertificateFault::other_name;
  X509Ptr cert = new_certificate(other_name ? "other.invalid" : "127.0.0.1", server_key,
                                 fault == CertificateFault::expired ? kEnded : kCurrent);
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(&ca)), "issuer");
  add_extension(*cert, &ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(*cert, &ca, NID_key_usage, "critical,digitalSignature");
  add_extension(*cert, &ca, NID_ext_key_usage, "serverAuth");
  // wine's certificate check (the Windows build's tests) compares the host only with DNS
  // names; IP-address clients such as OpenSSL's compare it with the IP entry alone.
  add_extension(*cert, &ca, NID_subject_alt_name,
                other_name ? "DNS:other.invalid" : "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost");
  // keyid:always copies the issuer's subject key identifier, which make_ca added; without it this
  // extension fails and throws.
  add_extension(*cert, &ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), &ca_key, EVP_sha256()), "server signature");
  return cert;
}

FilePtr open_file(const std::filesystem::path& file, const char* mode) {
  FilePtr handle(std::fopen(file.c_str(), mode));
  if (!handle) throw std::runtime_error("cannot open " + file.string());
  return handle;
}

}  // namespace

CertificateFault parse_certificate_fault(const std::string& name) {
  if (name == "valid") return CertificateFault::none;
  if (name == "expired") return CertificateFault::expired;
  if (name == "other-name") return CertificateFault::other_name;
  if (name == "unknown-ca") return CertificateFault::unknown_ca;
  throw std::invalid_argument("unknown certificate \"" + name + "\"");
}

Credentials make_test_credentials(CertificateFault fault) {
  PkeyPtr ca_key = make_key();
  X509Ptr ca = make_ca(*ca_key);
  PkeyPtr server_key = make_key();
  X509Ptr server_cert = make_server_cert(*server_key, *ca, *ca_key, fault);
  // The server certificate stays signed by the first CA, but the returned anchor is a second CA
  // with a fresh key and the same subject name, so a client trusting it cannot verify the chain.
  if (fault == CertificateFault::unknown_ca) {
    PkeyPtr stranger_key = make_key();
    ca = make_ca(*stranger_key);
  }
  return {std::move(server_cert), std::move(server_key), std::move(ca)};
}

Credentials load_credentials(const std::filesystem::path& cert_file,
                             const std::filesystem::path& key_file) {
  X509Ptr cert(PEM_read_X509(open_file(cert_file, "r").get(), nullptr, nullptr, nullptr));
  if (!cert) fail("reading " + cert_file.string());
  PkeyPtr key(PEM_read_PrivateKey(open_file(key_file, "r").get(), nullptr, nullptr, nullptr));
  if (!key) fail("reading " + key_file.string());
  // The loaded certificate is its own anchor, so a client that trusts it accepts the server with
  // no CA; X509_dup gives the anchor a separate object to own.
  X509Ptr anchor(X509_dup(cert.get()));
  if (!anchor) fail("X509_dup");
  return {std::move(cert), std::move(key), std::move(anchor)};
}

void write_pem(const X509& cert, const std::filesystem::path& file) {
  FilePtr out = open_file(file, "w");
  check(PEM_write_X509(out.get(), &cert), "writing PEM");
  // fflush surfaces a buffered write failure while the file is still open, so it can be reported
  // here.
  if (std::fflush(out.get()) != 0) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace image_host
