#pragma once

#include "upload/http_exchange.hpp"

namespace lumastra::http {

// The exchange of http_exchange.hpp with its contract, made where this system keeps it: on
// Linux by an upload helper process of the calling thread's own, on Windows in the program.
Exchange exchange_with_host(const FormPost& post);

}  // namespace lumastra::http
