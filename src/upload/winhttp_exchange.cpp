#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/windows/wide_text.hpp"
#include "upload/http_exchange.hpp"
#include "upload/upload_source.hpp"

// The exchange with the host over WinHTTP, the Windows half of the HTTP module. TLS is verified
// by WinHTTP against the Windows certificate store, and never switched off.
namespace lumastra::http {
namespace {

// A write of the body returns once the kernel took it, which it does as the peer acknowledges
// earlier data. Small writes keep WinHTTP's per-operation time-out close to "no byte moved".
constexpr DWORD kChunk = 16 * 1024;

struct Internet {
  HINTERNET value = nullptr;
  Internet() = default;
  explicit Internet(HINTERNET handle) : value(handle) {}
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() {
    if (value != nullptr) ::WinHttpCloseHandle(value);
  }
};

using Clock = std::chrono::steady_clock;

struct Failed {
  std::string reason;
  Failure failure = Failure::other;
};

// The exchange's two limits: no byte moved for the idle time-out, and the whole exchange past
// its total limit (none when zero). WinHTTP bounds each call by the idle time-out; the total
// limit is checked between calls, and bounds the wait for the reply's headers as a whole.
struct Limits {
  std::chrono::milliseconds idle;
  std::chrono::milliseconds total;
  Clock::time_point started = Clock::now();

  bool overdue() const { return total.count() > 0 && Clock::now() - started >= total; }
  Failed overdue_failure() const {
    return {"the exchange did not end within " + std::to_string(total.count()) + " ms", Failure::overdue};
  }
  void check_time() const {
    if (overdue()) throw overdue_failure();
  }
  // What is left of the total limit, for a call that must not outlast it.
  int left_ms() const {
    if (total.count() == 0) return static_cast<int>(idle.count());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + total - Clock::now());
    return static_cast<int>(std::max<long long>(1, left.count()));
  }
};

Failure failure_of(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return Failure::unreachable;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return Failure::untrusted;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return Failure::cut_off;
    default: return Failure::other;
  }
}

// Why the last WinHTTP call failed, in the system's words.
Failed last_failure(const Limits& limits) {
  const DWORD error = ::GetLastError();
  if (error == ERROR_WINHTTP_TIMEOUT) {
    if (limits.overdue()) return limits.overdue_failure();
    return {"no data moved for " + std::to_string(limits.idle.count()) + " ms", Failure::stalled};
  }
  return {platform::system_message(error, ::GetModuleHandleW(L"winhttp.dll")), failure_of(error)};
}

void check(BOOL ok, const Limits& limits) {
  if (!ok) throw last_failure(limits);
}

// One session per thread: WinHTTP keeps its connections and TLS sessions to the host open
// between the requests of one session.
HINTERNET thread_session() {
  thread_local Internet session(::WinHttpOpen(L"Lumastra/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.value == nullptr) throw std::runtime_error("cannot start an HTTP session");
  return session.value;
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;
  bool secure = false;
};

Target parse(const std::string& endpoint) {
  const std::wstring url = platform::wide(endpoint);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    throw Failed{"malformed URL '" + endpoint + "'", Failure::other};
  Target target;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty()) target.path = L"/";
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return target;
}

std::string random_boundary() {
  std::random_device random;
  static constexpr char digits[] = "0123456789abcdef";
  std::string boundary(24, '-');
  for (int i = 0; i < 24; ++i) boundary.push_back(digits[random() % 16]);
  return boundary;
}

// The quoting browsers use in a form's file name: the characters that would end the header.
std::string form_quoted(const std::string& text) {
  std::string quoted;
  for (const char c : text) {
    if (c == '"') quoted += "%22";
    else if (c == '\r') quoted += "%0D";
    else if (c == '\n') quoted += "%0A";
    else quoted.push_back(c);
  }
  return quoted;
}

// The form around the file: what goes before its bytes and what follows them.
struct FormFrame {
  std::string head;
  std::string tail;
};

FormFrame form_frame(const std::string& boundary, const FormPost& post) {
  const auto field = [&](const char* name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  };
  FormFrame frame;
  frame.head = field("upload_type", "desktop_app") + field("timestamp", post.timestamp) + "--" +
               boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" +
               form_quoted(post.filename) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
  frame.tail = "\r\n--" + boundary + "--\r\n";
  return frame;
}

void write_all(HINTERNET request, const char* data, std::size_t size, const Limits& limits) {
  while (size > 0) {
    limits.check_time();
    const DWORD part = size < kChunk ? static_cast<DWORD>(size) : kChunk;
    DWORD written = 0;
    check(::WinHttpWriteData(request, data, part, &written), limits);
    data += written;
    size -= written;
  }
}

// WinHTTP returns from a write once the socket took it: its bytes written are the progress.
void send_file(HINTERNET request, UploadSource& file, const Limits& limits, const FormPost& post) {
  std::vector<char> buffer(kChunk);
  std::uint64_t sent = 0;
  for (long long got; (got = file.read(buffer.data(), buffer.size())) != 0;) {
    if (got < 0) throw Failed{file.failure_text(), file.failure()};
    write_all(request, buffer.data(), static_cast<std::size_t>(got), limits);
    sent += static_cast<std::uint64_t>(got);
    if (post.on_progress) post.on_progress(sent, file.size());
  }
}

long status_of(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  return static_cast<long>(status);
}

std::string read_body(HINTERNET request, const Limits& limits) {
  std::string body;
  char buffer[kChunk];
  for (DWORD got = 0;; body.append(buffer, got)) {
    limits.check_time();
    check(::WinHttpReadData(request, buffer, sizeof buffer, &got), limits);
    if (got == 0) return body;
    if (got > kMaxReplyBytes - body.size()) throw Failed{kReplyTooLong, Failure::too_long};
  }
}

// Headers trickled a byte at a time would keep each read alive: their whole wait is bounded.
void receive_response(HINTERNET request, const Limits& limits) {
  limits.check_time();
  if (limits.total.count() > 0) {
    DWORD left = static_cast<DWORD>(limits.left_ms());
    ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &left, sizeof left);
  }
  check(::WinHttpReceiveResponse(request, nullptr), limits);
}

// A request to the host at `target`, each of its calls bounded by the idle time-out.
struct Request {
  Internet connection;
  Internet request;

  Request(const Target& target, const wchar_t* method, const std::wstring& path, const FormPost& post,
          const Limits& limits)
      : connection(::WinHttpConnect(thread_session(), target.host.c_str(), target.port, 0)) {
    check(connection.value != nullptr, limits);
    request.value = ::WinHttpOpenRequest(connection.value, method, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0);
    check(request.value != nullptr, limits);
    const int idle = static_cast<int>(post.idle_timeout.count());
    check(::WinHttpSetTimeouts(request.value, idle, idle, idle, idle), limits);
  }
};

Exchange exchange_with(const FormPost& post, UploadSource& file) {
  Limits limits{post.idle_timeout, post.total_timeout.count() > 0 ? total_limit(post, file.size())
                                                                  : std::chrono::milliseconds(0)};
  const Target target = parse(post.endpoint);
  const Request post_request(target, L"POST", target.path, post, limits);
  const HINTERNET request = post_request.request.value;

  const std::string boundary = random_boundary();
  const FormFrame frame = form_frame(boundary, post);
  const std::wstring headers =
      platform::wide("Content-Type: multipart/form-data; boundary=" + boundary);
  const std::uint64_t length = frame.head.size() + file.size() + frame.tail.size();
  if (length > 0xffffffffu) throw Failed{"the file is too large to send"};
  check(::WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                             WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(length), 0),
        limits);
  write_all(request, frame.head.data(), frame.head.size(), limits);
  send_file(request, file, limits, post);
  write_all(request, frame.tail.data(), frame.tail.size(), limits);
  receive_response(request, limits);

  Exchange exchange;
  exchange.status = status_of(request);
  exchange.body = read_body(request, limits);
  exchange.replied = true;
  return exchange;
}

Exchange failed_exchange(const Failed& failure) {
  Exchange exchange;
  exchange.error = failure.reason;
  exchange.failure = failure.failure;
  return exchange;
}

// WinHTTP connects only when it sends a request, and a request with a body goes out with its
// length, which a file still being written does not have yet. A request without a body, HEAD of
// the host's root (no script runs for it), opens the connection meanwhile; the session keeps it
// for the form. A host that cannot be reached or trusted ends the exchange here, so that its
// wait is not paid twice; any other failure leaves the form to connect on its own.
std::optional<Failed> open_connection_early(const FormPost& post) {
  const Limits limits{post.idle_timeout, std::chrono::milliseconds(0)};
  try {
    const Target target = parse(post.endpoint);
    const Request head(target, L"HEAD", L"/", post, limits);
    check(::WinHttpSendRequest(head.request.value, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0),
          limits);
    check(::WinHttpReceiveResponse(head.request.value, nullptr), limits);
    // A connection returns to the session's pool once its reply has been read to the end.
    read_body(head.request.value, limits);
    return std::nullopt;
  } catch (const Failed& failure) {
    const bool final = failure.failure == Failure::unreachable || failure.failure == Failure::untrusted ||
                       failure.failure == Failure::stalled;
    return final ? std::optional<Failed>(failure) : std::nullopt;
  }
}

// A file that cannot be opened throws, as on every platform: nothing is sent for it.
Exchange post_form(const FormPost& post) {
  if (post.file_written.valid()) {
    const std::optional<Failed> unreachable = open_connection_early(post);
    post.file_written.get();
    if (unreachable) return failed_exchange(*unreachable);
  }
  UploadSource file(post.file);
  try {
    return exchange_with(post, file);
  } catch (const Failed& failure) {
    return failed_exchange(failure);
  }
}

}  // namespace
}  // namespace lumastra::http

extern "C" __declspec(dllexport) const lumastra::http::Functions* lumastra_http_functions() {
  static constexpr lumastra::http::Functions functions{&lumastra::http::post_form};
  return &functions;
}
