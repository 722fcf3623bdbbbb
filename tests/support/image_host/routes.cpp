/*
 * Installs the routes: POST /upload.php streams the body into an UploadReception, then chooses the
 * answer from the behaviour snapshot taken when the request began; GET /uploads/<name> serves kept
 * files; everything else gets 404. Every route appends its log line before answering. The
 * snapshot's generation lets hang, stall and trickle wait until the next command replaces the
 * behaviour. Close and reset cut the connection while the body is still arriving, using the
 * port-matching helpers, because a handler gets no socket.
 */
#include "routes.hpp"

#include "connection.hpp"
#include "form_filename.hpp"
#include "upload_reception.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <string>

namespace image_host {

namespace {

using Json = nlohmann::ordered_json;

// A null status means that no answer is sent, as with hang, close and reset.
Json log_entry(const httplib::Request& req, bool complete, std::optional<int> status) {
  return {{"method", req.method},
          {"path", req.path},
          {"target", req.target},
          {"remote_port", req.remote_port},
          {"complete", complete},
          {"status", status ? Json(*status) : Json()}};
}

void log_upload(HostState& host, const httplib::Request& req, const UploadReception& reception,
                Mode mode, bool complete, std::optional<int> status) {
  Json entry = log_entry(req, complete, status);
  entry["mode"] = mode_name(mode);
  entry["fields"] = reception.fields_json();
  entry["file"] = reception.image_json();
  entry["files"] = reception.files_json();
  entry["body_bytes"] = reception.body_bytes();
  host.log.append(entry);
}

void reply_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(to_json_text(body), "application/json");
}

// Close mode ends the connection in order, reset mode aborts it.
void end_connection(const httplib::Request& req, Mode mode) {
  // Both helpers find the connection by its ports, since a handler has no socket.
  if (mode == Mode::reset)
    reset_connection(req.local_port, req.remote_port);
  else
    drop_connection(req.local_port, req.remote_port);
}

// Reads at about `rate` bytes a second by sleeping between the pieces the server hands over.
class Pacer {
 public:
  Pacer(std::uint64_t rate, const BehaviourControl& control) : rate_(rate), control_(control) {}

  // Works out when the bytes so far are due and sleeps until then. Example: at 1000 bytes a
  // second, after 2500 bytes it sleeps until 2.5 s after start_. A false from sleep_until ends the
  // read.
  bool consume(std::size_t size) {
    if (rate_ == 0) return true;
    consumed_ += size;
    const auto due = std::chrono::nanoseconds(consumed_ * 1'000'000'000 / rate_);
    return control_.sleep_until(start_ + due);
  }

 private:
  std::uint64_t rate_;
  const BehaviourControl& control_;
  // The pace is measured from the Pacer's construction in handle_upload, not from the first byte.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::uint64_t consumed_ = 0;
};

// Normal mode: keep the image and confirm it under the sent name or the configured one.
void answer_normally(HostState& host, const httplib::Request& req, httplib::Response& res,
                     UploadReception& reception, const Behaviour& behaviour) {
  // Without an image part nothing is stored, and the client gets 400.
  if (!reception.has_image()) {
    log_upload(host, req, reception, Mode::normal, true, 400);
    reply_json(res, 400, {{"success", false}, {"message", "no image part"}});
    return;
  }
  // A configured filename replaces the sent name both for storage and in the answer.
  const std::string name = behaviour.filename.value_or(reception.image_filename());
  try {
    reception.store_image(host.dir / "uploads", name);
  } catch (const std::exception& e) {
    log_upload(host, req, reception, Mode::normal, true, 500);
    reply_json(res, 500, {{"success", false}, {"message", e.what()}});
    return;
  }
  // The line is logged before the delay, so it is written before any answer goes out.
  log_upload(host, req, reception, Mode::normal, true, 200);
  // When sleep_for returns false, the handler returns without setting a reply.
  if (!host.behaviour.sleep_for(behaviour.delay)) return;
  reply_json(res, 200, {{"success", true}, {"filename", name}});
}

// Stall mode: the status line, the headers and the first bytes of the body go out, the rest
// never does; at the next command or at the end the connection is dropped.
void answer_then_stall(HostState& host, httplib::Response& res, std::uint64_t generation) {
  static constexpr char kStart[] = R"({"success": )";
  res.status = 200;
  res.set_content_provider(
      1024, "application/json",
      [&host, generation](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // sizeof minus one leaves out the terminating NUL. The declared length is 1024, so the
        // peer keeps waiting for the rest.
        if (offset == 0) return sink.write(kStart, sizeof kStart - 1);
        // The second call blocks until the generation changes; returning false then makes the
        // server abandon the response.
        host.behaviour.wait_for_change(generation);
        return false;
      });
}

// Flood mode: a body of `length` bytes, or one that never ends, as fast as the peer reads.
void answer_with_flood(httplib::Response& res, std::optional<std::uint64_t> length) {
  // Built once and shared by every flood reply.
  static const std::string block(64 * 1024, 'x');
  res.status = 200;
  if (!length) {
    // Never ends on its own; only a failed write, when the peer goes, stops it.
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      return sink.write(block.data(), block.size());
    });
    return;
  }
  res.set_content_provider(static_cast<std::size_t>(*length), "text/plain",
                           [](std::size_t, std::size_t left, httplib::DataSink& sink) {
                             // Example: length 100000 is sent as 65536 and then 34464 bytes.
                             return sink.write(block.data(), std::min(left, block.size()));
                           });
}

// Trickle mode: the reply's head, a byte at a time, written on the request's own TLS session
// (cpp-httplib sends a head only whole), with a header that never ends.
void trickle_head(HostState& host, const httplib::Request& req, const BehaviourControl::Snapshot& in_force) {
  static constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\nX-Bekle: ";
  // SSL_write takes a non-const session; these bytes bypass cpp-httplib's response path.
  SSL* session = const_cast<SSL*>(req.ssl);
  for (std::size_t sent = 0;; ++sent) {
    // After the fixed head it sends '.' forever, so the header line never ends.
    const char byte = sent < kHead.size() ? kHead[sent] : '.';
    if (SSL_write(session, &byte, 1) != 1) break;
    // Waits delay_ms between bytes, and stops when sleep_for returns false or a new command
    // changes the generation.
    if (!host.behaviour.sleep_for(in_force.behaviour.delay) ||
        host.behaviour.current().generation != in_force.generation)
      break;
  }
  drop_connection(req.local_port, req.remote_port);
}

void answer(HostState& host, const httplib::Request& req, httplib::Response& res,
            UploadReception& reception, const BehaviourControl::Snapshot& in_force) {
  const Behaviour& behaviour = in_force.behaviour;
  // Without names_from every upload gets the mode. Example: with names_from "b_", "a.jpg" is
  // answered as in normal mode, and so is an upload with no image part.
  const bool named = !behaviour.names_from ||
                     (reception.has_image() && reception.image_filename().starts_with(*behaviour.names_from));
  switch (named ? behaviour.mode : Mode::normal) {
    case Mode::normal: answer_normally(host, req, res, reception, behaviour); return;
    case Mode::reply:
      // The configured status is logged before the delay and the reply.
      log_upload(host, req, reception, Mode::reply, true, behaviour.status);
      if (!host.behaviour.sleep_for(behaviour.delay)) return;
      res.status = behaviour.status;
      res.set_content(behaviour.body, behaviour.content_type);
      return;
    case Mode::hang:
      log_upload(host, req, reception, Mode::hang, true, std::nullopt);
      // Holds this worker until the next command changes the generation; then the peer sees the
      // connection end without a reply.
      host.behaviour.wait_for_change(in_force.generation);
      drop_connection(req.local_port, req.remote_port);
      return;
    case Mode::close:
    case Mode::reset:
      // The body ended before any of the image arrived.
      log_upload(host, req, reception, behaviour.mode, true, std::nullopt);
      end_connection(req, behaviour.mode);
      return;
    case Mode::stall:
      // The logged 200 is the status that goes out before the body stops.
      log_upload(host, req, reception, Mode::stall, true, 200);
      answer_then_stall(host, res, in_force.generation);
      return;
    case Mode::flood:
      log_upload(host, req, reception, Mode::flood, true, 200);
      answer_with_flood(res, behaviour.body_bytes);
      return;
    case Mode::trickle:
      log_upload(host, req, reception, Mode::trickle, true, 200);
      trickle_head(host, req, in_force);
      return;
  }
}

void handle_upload(HostState& host, const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
  // Taken once, so a command that arrives during the upload does not change how this request is
  // handled.
  const BehaviourControl::Snapshot in_force = host.behaviour.current();
  const Behaviour& behaviour = in_force.behaviour;
  // Each upload gets its own numbered path under incoming.
  UploadReception reception(host.dir / "incoming" / std::to_string(host.next_upload++));
  Pacer pacer(behaviour.read_rate, host.behaviour);
  if (behaviour.read_rate > 0) {
    // About an eighth of a second of data, so that the pace shows at the sender.
    const auto buffer = std::clamp<std::uint64_t>(behaviour.read_rate / 8, 4096, 1 << 20);
    limit_receive_buffer(req.local_port, req.remote_port, static_cast<int>(buffer));
  }
  bool dropped = false;
  const auto on_data = [&](const char* data, std::size_t size) {
    // A false from either the reception or the pacer stops the reading.
    if (!reception.add(data, size) || !pacer.consume(size)) return false;
    const bool cuts = behaviour.mode == Mode::close || behaviour.mode == Mode::reset;
    // In close and reset modes the cut happens at the first piece of data that lands in the image
    // part. The line is logged as incomplete, and dropped tells the handler not to answer.
    if (!cuts || !reception.in_image_part()) return true;
    log_upload(host, req, reception, behaviour.mode, false, std::nullopt);
    end_connection(req, behaviour.mode);
    dropped = true;
    return false;
  };
  // A multipart body reports where each part begins, so the reception can tell the parts apart;
  // any other body arrives as one stream.
  const bool complete =
      req.is_multipart_form_data()
          ? reader(
                [&](const httplib::MultipartFormData& part) {
                  reception.begin_part(part.name, part.filename, part.content_type);
                  return true;
                },
                on_data)
          : reader(on_data);
  // The connection is already cut, so nothing is answered.
  if (dropped) return;
  if (!complete) {
    // Cut off, or a form that does not parse; the answer reaches only a peer still there.
    log_upload(host, req, reception, behaviour.mode, false, 400);
    reply_json(res, 400, {{"success", false}, {"message", "incomplete or malformed form data"}});
    return;
  }
  answer(host, req, res, reception, in_force);
}

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void serve_upload(HostState& host, const httplib::Request& req, httplib::Response& res) {
  // The name passes through storage_name, so "/uploads/a/b" looks for "unsafe-a%2Fb" and cannot
  // leave the uploads folder.
  const std::string name = req.matches[1];
  const std::filesystem::path file = host.dir / "uploads" / storage_name(name);
  const std::optional<std::string> content =
      std::filesystem::is_regular_file(file) ? read_file(file) : std::nullopt;
  // Logged before the reply, with the status it will carry.
  host.log.append(log_entry(req, true, content ? 200 : 404));
  if (content) {
    res.set_content(*content, "application/octet-stream");
  } else {
    res.status = 404;
  }
}

void answer_unknown(HostState& host, const httplib::Request& req, httplib::Response& res) {
  Json entry = log_entry(req, true, 404);
  // Unknown requests also log how many body bytes arrived.
  entry["body_bytes"] = req.body.size();
  host.log.append(entry);
  res.status = 404;
}

}  // namespace

// The specific routes are registered before the ".*" catch-alls, so the catch-alls take only the
// requests those routes do not match.
void install_routes(httplib::Server& server, HostState& host) {
  server.Post("/upload.php", [&host](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    handle_upload(host, req, res, reader);
  });
  server.Get(R"(/uploads/([\s\S]+))", [&host](const httplib::Request& req, httplib::Response& res) {
    serve_upload(host, req, res);
  });
  const auto unknown = [&host](const httplib::Request& req, httplib::Response& res) {
    answer_unknown(host, req, res);
  };
  server.Get(".*", unknown);
  server.Post(".*", unknown);
  server.Put(".*", unknown);
  server.Patch(".*", unknown);
  server.Delete(".*", unknown);
  server.Options(".*", unknown);
}

}  // namespace image_host
