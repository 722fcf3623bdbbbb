#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace image_host {

// SHA-256 over data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  void update(const char* data, std::size_t size);
  // Lower-case hex of the digest of everything so far.
  std::string hex() const;

 private:
  struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

std::string to_hex(std::string_view bytes);

}  // namespace image_host
