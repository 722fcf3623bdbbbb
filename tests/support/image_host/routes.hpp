#pragma once

#include "behaviour.hpp"
#include "request_log.hpp"

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace image_host {

struct HostState {
  std::filesystem::path dir;  // holds uploads/, incoming/ and requests.jsonl
  RequestLog& log;
  BehaviourControl& behaviour;
  std::atomic<std::uint64_t> next_upload{0};
};

// POST /upload.php takes uploads; GET /uploads/<name> serves them; every other request is
// logged and answered 404.
void install_routes(httplib::Server& server, HostState& host);

}  // namespace image_host
