#pragma once

#include <string>
#include <string_view>

#include "upload/http_exchange.hpp"

namespace lumastra {

// Why an upload failed, as the second line of its message to the user.
namespace cause {

// Why the exchange brought no reply.
std::string of_exchange(http::Failure failure);
// The host answered with a status other than 200.
std::string of_status(long status);
// The host refused the file in its own words (UTF-8); `message` is shortened for a box.
std::string of_host_message(std::string_view message);

inline constexpr char kHostRefused[] = "Sunucu dosyayı kabul etmedi.";
inline constexpr char kReplyNotUnderstood[] = "Sunucunun yanıtı anlaşılamadı.";
inline constexpr char kFileUnread[] = "Dosya okunamadı.";
inline constexpr char kNoEndpoint[] = "Ayarlarda yükleme adresi yok.";

}  // namespace cause

// A failure's first line and, when known, its cause on the second.
std::string with_cause(const std::string& first_line, const std::string& why);

}  // namespace lumastra
