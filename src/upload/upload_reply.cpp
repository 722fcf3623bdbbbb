#include "upload/upload_reply.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/json_file.hpp"
#include "config/truthiness.hpp"
#include "text/ascii_case.hpp"
#include "upload/failure_causes.hpp"
#include "upload/reply_text.hpp"

namespace lumastra {
namespace {

using Json = nlohmann::ordered_json;

std::string member_text(const Json& member) {
  return member.is_string() ? member.get<std::string>() : member.dump();
}

ReplyVerdict failed(const std::string& sent_name, std::string line, std::string why) {
  return {{false, sent_name, std::move(why)}, std::move(line)};
}

// A plain-text reply that says the upload failed must not pass for success just because it
// contains "success" or "uploaded".
bool text_says_success(const std::string& body) {
  const std::string text = lower_ascii(body);
  static constexpr std::array<std::string_view, 3> refusals{"unsuccessful", "not uploaded",
                                                            "failed"};
  for (std::string_view refusal : refusals)
    if (text.find(refusal) != std::string::npos) return false;
  return text.find("success") != std::string::npos || text.find("uploaded") != std::string::npos;
}

// A JSON object with something around it (a warning printed before it, bytes after it) or
// something JSON does not allow inside (NaN) still names "success" as a key: the keyword
// search would find it there.
bool looks_like_json_object(std::string_view body) {
  static constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = body.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  return body[first] == '{' || body[body.find_last_not_of(kBlanks)] == '}';
}

ReplyVerdict judge_object(const Json& reply, const std::string& sent_name) {
  const auto success = reply.find("success");
  if (success != reply.end() && json_truthy(*success)) {
    const auto filename = reply.find("filename");
    const bool named = filename != reply.end() && !filename->is_null();
    std::string server_name = named ? member_text(*filename) : sent_name;
    return {{true, server_name, ""}, "✅ Upload başarılı: " + server_name};
  }
  const auto message = reply.find("message");
  if (message == reply.end() || message->is_null())
    return failed(sent_name, "Server error: Unknown error", cause::kHostRefused);
  const std::string text = member_text(*message);
  return failed(sent_name, "Server error: " + text, cause::of_host_message(text));
}

ReplyVerdict judge_text(const std::string& body, const std::string& sent_name) {
  if (!looks_like_json_object(body) && text_says_success(body)) return {{true, sent_name, ""}, ""};
  return failed(sent_name, "Server response: " + readable_text(body), cause::kReplyNotUnderstood);
}

ReplyVerdict judge_json(const Json& reply, const std::string& sent_name) {
  if (!reply.is_object())
    return failed(sent_name, std::string("Upload error: reply is a JSON ") + reply.type_name() + ", not an object",
                  cause::kReplyNotUnderstood);
  return judge_object(reply, sent_name);
}

// Such a reply is no JSON, so it cannot succeed; read as the host's legacy encoding, it may
// still say why it refused the file.
ReplyVerdict judge_legacy_json(const std::string& body, const std::string& sent_name) {
  if (!looks_like_json_object(body)) return judge_text(body, sent_name);
  try {
    const Json reply = parse_json_text(readable_text(body));
    const auto success = reply.is_object() ? reply.find("success") : reply.end();
    if (reply.is_object() && (success == reply.end() || !json_truthy(*success))) return judge_object(reply, sent_name);
    return failed(sent_name, "Upload error: the reply is not UTF-8", cause::kReplyNotUnderstood);
  } catch (const std::exception&) {
    return judge_text(body, sent_name);
  }
}

}  // namespace

ReplyVerdict judge_reply(long status, const std::string& body, const std::string& sent_name) {
  if (status != 200)
    return failed(sent_name, "HTTP error: " + std::to_string(status) + " - " + readable_text(body),
                  cause::of_status(status));
  if (!is_utf8(body)) return judge_legacy_json(body, sent_name);
  try {
    return judge_json(parse_json_text(body), sent_name);
  } catch (const JsonTooDeep& e) {
    return failed(sent_name, std::string("Upload error: ") + e.what(), cause::kReplyNotUnderstood);
  } catch (const Json::exception&) {
    // Not only syntax: a number beyond a double's range (1e400) is refused as out of range.
    return judge_text(body, sent_name);
  }
}

}  // namespace lumastra
