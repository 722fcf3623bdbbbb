#include "upload/host_exchange.hpp"

#include "upload/helper_client.hpp"

namespace lumastra::http {

// Each thread's helper keeps that thread's connection to the host, as bulk uploads want; it
// ends with the thread.
Exchange exchange_with_host(const FormPost& post) {
  thread_local upload_helper::HelperClient helper;
  return helper.post_form(post);
}

}  // namespace lumastra::http
