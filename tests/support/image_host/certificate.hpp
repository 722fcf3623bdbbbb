#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace image_host {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// What the host presents, and the certificate its clients are told to trust.
struct Credentials {
  X509Ptr server_cert;
  PkeyPtr server_key;
  X509Ptr trust_anchor;
};

// What is wrong with the certificate the host presents, for clients' TLS checks.
enum class CertificateFault {
  none,
  expired,     // its validity ended yesterday
  other_name,  // issued for another host name only
  unknown_ca,  // the trust anchor written out is an unrelated CA
};

// Throws std::invalid_argument for a name other than "valid", "expired", "other-name" and
// "unknown-ca".
CertificateFault parse_certificate_fault(const std::string& name);

// A fresh CA and a server certificate it signed for 127.0.0.1 and localhost, but for `fault`.
Credentials make_test_credentials(CertificateFault fault = CertificateFault::none);

// A certificate and key from PEM files; the certificate is also the trust anchor.
Credentials load_credentials(const std::filesystem::path& cert_file,
                             const std::filesystem::path& key_file);

void write_pem(const X509& cert, const std::filesystem::path& file);

}  // namespace image_host
