#include "upload/upload_reply.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/truthiness.hpp"
#include "text/ascii_case.hpp"

namespace lumastra {
namespace {

using Json = nlohmann::ordered_json;

std::string member_text(const Json& member) {
  return member.is_string() ? member.get<std::string>() : member.dump();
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

ReplyVerdict judge_object(const Json& reply, const std::string& sent_name) {
  const auto success = reply.find("success");
  if (success != reply.end() && json_truthy(*success)) {
    const auto filename = reply.find("filename");
    const bool named = filename != reply.end() && !filename->is_null();
    std::string server_name = named ? member_text(*filename) : sent_name;
    return {{true, server_name}, "✅ Upload başarılı: " + server_name};
  }
  const auto message = reply.find("message");
  const bool has_message = message != reply.end() && !message->is_null();
  return {{false, sent_name},
          "Server error: " + (has_message ? member_text(*message) : std::string("Unknown error"))};
}

}  // namespace

ReplyVerdict judge_reply(long status, const std::string& body, const std::string& sent_name) {
  if (status != 200)
    return {{false, sent_name}, "HTTP error: " + std::to_string(status) + " - " + body};

  const Json reply = Json::parse(body, nullptr, false);
  if (reply.is_discarded()) {
    if (text_says_success(body)) return {{true, sent_name}, ""};
    return {{false, sent_name}, "Server response: " + body};
  }
  if (!reply.is_object())
    return {{false, sent_name},
            std::string("Upload error: reply is a JSON ") + reply.type_name() + ", not an object"};
  return judge_object(reply, sent_name);
}

}  // namespace lumastra
