/*
 * Posts the form through the post_form of the table module_table gives for kEntryPoint.
 */
#include "upload/host_exchange.hpp"

#include "base/module.hpp"

namespace lumastra::http {

Exchange exchange_with_host(const FormPost& post) {
  return platform::module_table<Functions>(LUMASTRA_HTTP_MODULE, kEntryPoint).post_form(post);
}

}  // namespace lumastra::http
