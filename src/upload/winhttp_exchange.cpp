#include <windows.h>
#include <winhttp.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/windows/wide_text.hpp"
#include "upload/http_exchange.hpp"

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

// Why the last WinHTTP call failed, in the system's words.
std::string failure_text(std::chrono::milliseconds idle_timeout) {
  const DWORD error = ::GetLastError();
  if (error == ERROR_WINHTTP_TIMEOUT)
    return "no data moved for " + std::to_string(idle_timeout.count()) + " ms";
  return platform::system_message(error, ::GetModuleHandleW(L"winhttp.dll"));
}

struct Failed {
  std::string reason;
};

void check(BOOL ok, std::chrono::milliseconds idle_timeout) {
  if (!ok) throw Failed{failure_text(idle_timeout)};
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
    throw Failed{"malformed URL '" + endpoint + "'"};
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

void write_all(HINTERNET request, const char* data, std::size_t size,
               std::chrono::milliseconds idle_timeout) {
  while (size > 0) {
    const DWORD part = size < kChunk ? static_cast<DWORD>(size) : kChunk;
    DWORD written = 0;
    check(::WinHttpWriteData(request, data, part, &written), idle_timeout);
    data += written;
    size -= written;
  }
}

void send_file(HINTERNET request, platform::RegularFile& file,
               std::chrono::milliseconds idle_timeout) {
  std::vector<char> buffer(kChunk);
  for (std::uint64_t left = file.size(); left > 0;) {
    const long long got = file.read(buffer.data(), left < kChunk ? static_cast<std::size_t>(left) : kChunk);
    if (got < 0) throw Failed{"cannot read the file: " + platform::last_read_error()};
    if (got == 0) throw Failed{"the file got shorter while it was sent"};
    write_all(request, buffer.data(), static_cast<std::size_t>(got), idle_timeout);
    left -= static_cast<std::uint64_t>(got);
  }
}

long status_of(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  return static_cast<long>(status);
}

std::string read_body(HINTERNET request, std::chrono::milliseconds idle_timeout) {
  std::string body;
  char buffer[kChunk];
  for (DWORD got = 0;; body.append(buffer, got)) {
    check(::WinHttpReadData(request, buffer, sizeof buffer, &got), idle_timeout);
    if (got == 0) return body;
    if (got > kMaxReplyBytes - body.size()) throw Failed{kReplyTooLong};
  }
}

Exchange exchange_with(const FormPost& post, platform::RegularFile& file) {
  const Target target = parse(post.endpoint);
  const Internet connection(::WinHttpConnect(thread_session(), target.host.c_str(), target.port, 0));
  check(connection.value != nullptr, post.idle_timeout);
  const Internet request(::WinHttpOpenRequest(
      connection.value, L"POST", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0));
  check(request.value != nullptr, post.idle_timeout);
  const int idle = static_cast<int>(post.idle_timeout.count());
  check(::WinHttpSetTimeouts(request.value, idle, idle, idle, idle), post.idle_timeout);

  const std::string boundary = random_boundary();
  const FormFrame frame = form_frame(boundary, post);
  const std::wstring headers =
      platform::wide("Content-Type: multipart/form-data; boundary=" + boundary);
  const std::uint64_t length = frame.head.size() + file.size() + frame.tail.size();
  if (length > 0xffffffffu) throw Failed{"the file is too large to send"};
  check(::WinHttpSendRequest(request.value, headers.c_str(), static_cast<DWORD>(headers.size()),
                             WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(length), 0),
        post.idle_timeout);
  write_all(request.value, frame.head.data(), frame.head.size(), post.idle_timeout);
  send_file(request.value, file, post.idle_timeout);
  write_all(request.value, frame.tail.data(), frame.tail.size(), post.idle_timeout);
  check(::WinHttpReceiveResponse(request.value, nullptr), post.idle_timeout);

  Exchange exchange;
  exchange.status = status_of(request.value);
  exchange.body = read_body(request.value, post.idle_timeout);
  exchange.replied = true;
  return exchange;
}

// A file that cannot be opened throws, as on every platform: nothing is sent for it.
Exchange post_form(const FormPost& post) {
  if (post.file_written.valid()) post.file_written.get();
  platform::RegularFile file(post.file);
  try {
    return exchange_with(post, file);
  } catch (const Failed& failure) {
    Exchange exchange;
    exchange.error = failure.reason;
    return exchange;
  }
}

}  // namespace
}  // namespace lumastra::http

extern "C" __declspec(dllexport) const lumastra::http::Functions* lumastra_http_functions() {
  static constexpr lumastra::http::Functions functions{&lumastra::http::post_form};
  return &functions;
}
