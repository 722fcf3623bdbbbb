#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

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

// A fresh CA and a server certificate it signed for 127.0.0.1 and localhost.
Credentials make_test_credentials();

// A certificate and key from PEM files; the certificate is also the trust anchor.
Credentials load_credentials(const std::filesystem::path& cert_file,
                             const std::filesystem::path& key_file);

void write_pem(const X509& cert, const std::filesystem::path& file);

}  // namespace image_host
