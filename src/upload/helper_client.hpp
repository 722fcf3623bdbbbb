#pragma once

#include <optional>
#include <string>

#include "base/child_process.hpp"

#include "upload/http_exchange.hpp"

namespace lumastra::upload_helper {

// The exchange with the host made by a helper process (lumastra-upload), started on the first
// call and again whenever the last one has ended. The helper ends by itself when it has been
// idle a while, and when this object goes. One object serves one thread at a time.
class HelperClient {
 public:
  HelperClient() = default;
  ~HelperClient();
  HelperClient(const HelperClient&) = delete;
  HelperClient& operator=(const HelperClient&) = delete;

  // post_form of http_exchange.hpp. A helper that ends in the middle of the exchange fails it
  // (replied is false); one that ended before taking the request is replaced, unseen.
  http::Exchange post_form(const http::FormPost& post);

 private:
  void start();
  void stop();
  // Sends the request and reads the helper's word that it took it; false when it had ended.
  bool hand_over(const std::string& request);
  http::Exchange finish(const http::FormPost& post);

  std::optional<platform::ChildWithSocket> helper_;
};

}  // namespace lumastra::upload_helper
