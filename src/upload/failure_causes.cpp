#include "upload/failure_causes.hpp"

namespace lumastra {
namespace {

// A host's message goes into a message box: a long one would push its button off the screen.
constexpr std::size_t kMessageCharacters = 200;

// The first `count` characters of UTF-8 text, with an ellipsis when cut.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return std::string(text.substr(0, at)) + "…";
  }
  return std::string(text);
}

}  // namespace

namespace cause {

std::string of_exchange(http::Failure failure) {
  switch (failure) {
    case http::Failure::unreachable: return "Sunucuya ulaşılamadı.";
    case http::Failure::untrusted: return "Sunucunun sertifikasına güvenilmiyor.";
    case http::Failure::stalled: return "Bağlantı durdu: bir süredir hiç veri gidip gelmedi.";
    case http::Failure::overdue: return "Yükleme süre sınırı içinde bitmedi: sunucu çok yavaş yanıt veriyor.";
    case http::Failure::cut_off: return "Sunucuyla bağlantı yarıda kesildi.";
    case http::Failure::too_long: return kReplyNotUnderstood;
    case http::Failure::file_changed: return "Dosya gönderilirken değişti.";
    case http::Failure::file_unread: return kFileUnread;
    case http::Failure::none:
    case http::Failure::other: break;
  }
  return "Sunucuyla bağlantı kurulamadı.";
}

std::string of_status(long status) { return "Sunucu " + std::to_string(status) + " koduyla yanıt verdi."; }

std::string of_host_message(std::string_view message) {
  return "Sunucunun mesajı: " + first_characters(message, kMessageCharacters);
}

}  // namespace cause

std::string with_cause(const std::string& first_line, const std::string& why) {
  return why.empty() ? first_line : first_line + "\n" + why;
}

}  // namespace lumastra
