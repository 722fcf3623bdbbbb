#include "upload/http_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/network/socket_progress.hpp"
#include "upload/upload_source.hpp"

namespace lumastra::http {
namespace {

using Clock = std::chrono::steady_clock;

// Each report wakes the thread that asked for it (in the program, across the helper's stream);
// curl calls back for every buffer it hands over, far more often than a bar can move.
constexpr auto kReportEvery = std::chrono::milliseconds(50);

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The socket of this thread's connection, for the idle watch; curl reports its active socket
// only once a transfer is over. A reused connection keeps the socket it was opened with.
thread_local curl_socket_t connection_socket = CURL_SOCKET_BAD;

int remember_socket(void*, curl_socket_t socket, curlsocktype) {
  connection_socket = socket;
  return CURL_SOCKOPT_OK;
}

// One handle per thread keeps its connection and TLS session open between uploads: a new
// handle re-reads the CA bundle and shakes hands again, several times slower for bulk runs.
CURL* thread_handle() {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  thread_local std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) throw std::runtime_error("cannot start an HTTP session");
  curl_easy_reset(handle.get());
  return handle.get();
}

// Ends the exchange when no byte moved for the idle limit, or when the whole exchange took
// longer than its total limit (none when zero).
struct Watch {
  std::chrono::milliseconds idle_limit;
  std::chrono::milliseconds total_limit;
  Clock::time_point started = Clock::now();
  Clock::time_point last_move = started;
  std::uint64_t last_total = 0;
  Failure expired = Failure::none;
  ProgressReport report{};
  std::uint64_t acked_before = 0;  // what the connection had acknowledged before the form
  std::uint64_t reported = 0;
  Clock::time_point last_report{};
};

// curl counts what it handed to the kernel; the socket counts what the peer took. The tail of
// a large upload drains from kernel buffers while curl's counters stand still.
std::uint64_t bytes_moved(curl_off_t down, curl_off_t up) {
  return static_cast<std::uint64_t>(down + up) + platform::socket_bytes_moved(connection_socket);
}

// What the host has taken of the form: curl's count of what it sent, less what still waits in
// the kernel's buffers, which on a slow uplink is seconds of it. Reported at most every
// kReportEvery, and once the host has taken the whole form.
void report_progress(Watch& watch, curl_off_t up_total, curl_off_t up, Clock::time_point now) {
  if (!watch.report) return;
  const bool due = now - watch.last_report >= kReportEvery;
  // Until curl has handed the whole form over, the host cannot have taken all of it.
  if (up != 0 && up < up_total && !due) return;
  const std::uint64_t acked = platform::socket_bytes_acked(connection_socket);
  if (up == 0) {
    watch.acked_before = acked;
    return;
  }
  const std::uint64_t taken = acked > watch.acked_before ? acked - watch.acked_before : 0;
  const std::uint64_t sent = std::min(static_cast<std::uint64_t>(up), taken);
  if (sent == watch.reported || (sent < static_cast<std::uint64_t>(up_total) && !due)) return;
  watch.reported = sent;
  watch.last_report = now;
  // Nothing may be thrown through curl; a report that failed only leaves the user's bar behind.
  try {
    watch.report(sent, static_cast<std::uint64_t>(up_total));
  } catch (...) {
  }
}

int on_progress(void* data, curl_off_t, curl_off_t down, curl_off_t up_total, curl_off_t up) {
  auto* watch = static_cast<Watch*>(data);
  const Clock::time_point now = Clock::now();
  report_progress(*watch, up_total, up, now);
  const std::uint64_t total = bytes_moved(down, up);
  if (watch->total_limit.count() > 0 && now - watch->started >= watch->total_limit) {
    watch->expired = Failure::overdue;
  } else if (total != watch->last_total) {
    watch->last_total = total;
    watch->last_move = now;
  } else if (now - watch->last_move >= watch->idle_limit) {
    watch->expired = Failure::stalled;
  }
  return watch->expired == Failure::none ? 0 : 1;
}

size_t read_source(char* buffer, size_t size, size_t count, void* data) {
  const long long got = static_cast<UploadSource*>(data)->read(buffer, size * count);
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

// curl rewinds a part only to its start, or to an offset from it.
int seek_source(void* data, curl_off_t offset, int origin) {
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  return static_cast<UploadSource*>(data)->seek(static_cast<std::uint64_t>(offset))
             ? CURL_SEEKFUNC_OK
             : CURL_SEEKFUNC_FAIL;
}

struct ReplyBody {
  std::string text;
  bool too_long = false;
};

// Returning less than was handed over makes curl end the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* sink) {
  auto* body = static_cast<ReplyBody*>(sink);
  const size_t length = size * count;
  if (length > kMaxReplyBytes - body->text.size()) {
    body->too_long = true;
    return 0;
  }
  body->text.append(data, length);
  return length;
}

void add_field(curl_mime* mime, const char* name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, name);
  curl_mime_data(part, value.c_str(), CURL_ZERO_TERMINATED);
}

// The file's time at the slowest rate joins the total limit once its size is known.
void attach(curl_mimepart* image, UploadSource& file, const FormPost& post, Watch& watch) {
  curl_mime_data_cb(image, static_cast<curl_off_t>(file.size()), read_source, seek_source, nullptr, &file);
  if (post.total_timeout.count() > 0) watch.total_limit = total_limit(post, file.size());
}

// The form without the file's content; the image part is its last.
Mime build_form(CURL* handle, const FormPost& post, curl_mimepart*& image) {
  Mime mime(curl_mime_init(handle));
  add_field(mime.get(), "upload_type", "desktop_app");
  add_field(mime.get(), "timestamp", post.timestamp);
  image = curl_mime_addpart(mime.get());
  curl_mime_name(image, "image");
  curl_mime_filename(image, post.filename.c_str());
  curl_mime_type(image, "image/jpeg");
  return mime;
}

// A file still being written joins the form once the connection stands, before the request
// is sent: curl sizes the form only then.
struct LateFile {
  const FormPost& post;
  Watch& watch;
  curl_mimepart* image = nullptr;
  std::optional<UploadSource> file;
  std::exception_ptr failure;
};

int attach_when_written(void* data, char*, char*, int, int) {
  auto* late = static_cast<LateFile*>(data);
  try {
    late->post.file_written.get();
    if (!late->file) late->file.emplace(late->post.file);
    attach(late->image, *late->file, late->post, late->watch);
    return CURL_PREREQFUNC_OK;
  } catch (...) {
    late->failure = std::current_exception();
    return CURL_PREREQFUNC_ABORT;
  }
}

// How curl's failure reads to the user.
Failure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return Failure::unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return Failure::untrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return Failure::cut_off;
    case CURLE_OPERATION_TIMEDOUT: return Failure::stalled;
    default: return Failure::other;
  }
}

std::string expired_text(const Watch& watch) {
  if (watch.expired == Failure::overdue)
    return "the exchange did not end within " + std::to_string(watch.total_limit.count()) + " ms";
  return "no data moved for " + std::to_string(watch.idle_limit.count()) + " ms";
}

// Why the exchange ended without a reply, the first cause that applies.
void explain_failure(Exchange& exchange, CURLcode code, const char* error_text, const ReplyBody& body,
                     const Watch& watch, const std::optional<UploadSource>& file) {
  if (body.too_long) {
    exchange.error = kReplyTooLong;
    exchange.failure = Failure::too_long;
  } else if (watch.expired != Failure::none) {
    exchange.error = expired_text(watch);
    exchange.failure = watch.expired;
  } else if (file && file->failure() != Failure::none) {
    exchange.error = file->failure_text();
    exchange.failure = file->failure();
  } else {
    exchange.error = error_text[0] ? error_text : curl_easy_strerror(code);
    exchange.failure = failure_of(code);
  }
}

// `file` is the form's file, once it has joined the form.
Exchange perform(CURL* handle, const std::string& endpoint, curl_mime* form, Watch& watch,
                 const std::optional<UploadSource>& file) {
  Exchange exchange;
  ReplyBody body;
  char error_text[CURL_ERROR_SIZE] = "";
  // Waiting for "100 Continue" costs a second per file with hosts that never send it.
  HeaderList headers(curl_slist_append(nullptr, "Expect:"));
  curl_easy_setopt(handle, CURLOPT_URL, endpoint.c_str());
  // Any other scheme curl knows would read local files or speak to other services.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* ca_file = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, remember_socket);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = curl_easy_perform(handle);
  exchange.replied = code == CURLE_OK;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &exchange.status);
  exchange.body = std::move(body.text);
  if (code != CURLE_OK || body.too_long) explain_failure(exchange, code, error_text, body, watch, file);
  // The handle outlives this exchange; leave it pointing at nothing of ours.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  return exchange;
}

Exchange post_written_file(const FormPost& post) {
  std::optional<UploadSource> file(std::in_place, post.file);
  CURL* handle = thread_handle();
  Watch watch{post.idle_timeout, post.total_timeout};
  watch.report = post.on_progress;
  curl_mimepart* image = nullptr;
  const Mime form = build_form(handle, post, image);
  attach(image, *file, post, watch);
  return perform(handle, post.endpoint, form.get(), watch, file);
}

// The TCP and TLS hand-shakes take round trips that the file's writing can fill.
Exchange post_file_being_written(const FormPost& post) {
  CURL* handle = thread_handle();
  Watch watch{post.idle_timeout, post.total_timeout};
  watch.report = post.on_progress;
  LateFile late{post, watch, nullptr, std::nullopt, nullptr};
  const Mime form = build_form(handle, post, late.image);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, attach_when_written);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &late);
  Exchange exchange = perform(handle, post.endpoint, form.get(), watch, late.file);
  // The file's own failure is the caller's; and no connection means the file was never waited for.
  post.file_written.wait();
  if (late.failure) std::rethrow_exception(late.failure);
  return exchange;
}

Exchange post_form(const FormPost& post) {
  return post.file_written.valid() ? post_file_being_written(post) : post_written_file(post);
}

}  // namespace
}  // namespace lumastra::http

extern "C" [[gnu::visibility("default")]] const lumastra::http::Functions*
lumastra_http_functions() {
  static constexpr lumastra::http::Functions functions{&lumastra::http::post_form};
  return &functions;
}
