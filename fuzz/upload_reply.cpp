// The host's reply to an upload: the first line is the HTTP status, the rest the body. The
// headers take no part in the decision (libcurl reads them), so they are not part of the input.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "upload/reply_text.hpp"
#include "upload/upload_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  long status = 0;
  std::from_chars(input.data(), input.data() + line_end, status);
  const std::string body(input.substr(std::min(line_end + 1, input.size())));
  const std::string sent = "sent.jpg";

  const lumastra::ReplyVerdict verdict = lumastra::judge_reply(status, body, sent);
  // Only a 200 reply can be a success, and a failure always keeps the name that was sent.
  if (verdict.outcome.success && status != 200) std::abort();
  if (!verdict.outcome.success && verdict.outcome.server_filename != sent) std::abort();
  if (!verdict.outcome.success && verdict.console_line.empty()) std::abort();
  // A failure says why to the user; a success has nothing to say.
  if (verdict.outcome.success != verdict.outcome.cause.empty()) std::abort();
  // What looks like a JSON object succeeds only as strict JSON, which is UTF-8.
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (verdict.outcome.success && first != std::string::npos && body[first] == '{' && !lumastra::is_utf8(body))
    std::abort();
  // Everything shown is UTF-8, whatever the host sent.
  if (!lumastra::is_utf8(verdict.console_line) || !lumastra::is_utf8(verdict.outcome.cause)) std::abort();
  return 0;
}
