/*
 * Checks judge_reply, which turns an HTTP status, a reply body and the name that was sent into a
 * ReplyVerdict. The verdict holds the outcome (success, the server's file name and a cause for
 * failure) and the console line. A table covers JSON objects, malformed JSON, non-UTF-8 bytes,
 * non-object JSON, plain text and status codes. Two further tests cover shortening a long host
 * message and reading capitals under the Turkish locale.
 */
#include "upload/upload_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "turkish_locale.hpp"

namespace lumastra {
namespace {

struct Case {
  long status;
  std::string body;
  bool success;
  const char* server_name;
  std::string line;
  // When set, the cause must match exactly. When null, it is only required to be non-empty on
  // failure.
  const char* cause = nullptr;  // the failure's second line; null: any
};

// A reply nested `levels` deep inside its "message".
std::string nested_message(int levels) {
  // For example, levels 2 gives {"success": false, "message": [[]]}. With 62 levels the object and
  // arrays stay within the 64-level limit, while 100000 is refused before being parsed into a
  // tree.
  return R"({"success": false, "message": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// Only status 200 can succeed, even 201 with a success flag fails, and a failing status shows
// "HTTP error: N - " and the body. A "filename" replaces the sent name unless it is null, so 42
// becomes "42". A non-string message is written back as compact JSON. A reply with no "success"
// key fails but still shows its message.
TEST(JudgeReply, DecidesEveryKindOfReply) {
  // The success flag holds for true, non-zero numbers, non-empty arrays and strings such as "yes".
  // It fails for 0, "", null, {}, and "false", "FALSE", "0" or "No". Bodies that are not strict
  // JSON, such as NaN, an overflowing number, trailing text or a leading warning, fail with the
  // whole body shown. Non-UTF-8 bytes never count as success. Plain text succeeds on words like
  // "uploaded" or "success" unless a negative such as "unsuccessful", "not" or "FAILED" appears.
  const Case cases[] = {
      // JSON objects
      {200, R"({"success": true})", true, "sent.jpg", "✅ Upload başarılı: sent.jpg"},
      {200, R"({"success": true, "filename": "other.png"})", true, "other.png",
       "✅ Upload başarılı: other.png"},
      {200, R"({"success": true, "filename": null})", true, "sent.jpg",
       "✅ Upload başarılı: sent.jpg"},
      {200, R"({"success": true, "filename": 42})", true, "42", "✅ Upload başarılı: 42"},
      {200, R"({"success": 1})", true, "sent.jpg", "✅ Upload başarılı: sent.jpg"},
      {200, R"({"success": "yes"})", true, "sent.jpg", "✅ Upload başarılı: sent.jpg"},
      {200, R"({"success": [0]})", true, "sent.jpg", "✅ Upload başarılı: sent.jpg"},
      {200, R"({"success": false, "message": "Dosya çok büyük"})", false, "sent.jpg",
       "Server error: Dosya çok büyük", "Sunucunun mesajı: Dosya çok büyük"},
      {200, R"({"success": false})", false, "sent.jpg", "Server error: Unknown error",
       "Sunucu dosyayı kabul etmedi."},
      {200, R"({"message": "no flag"})", false, "sent.jpg", "Server error: no flag"},
      {200, R"({"success": 0})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": ""})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": null})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": {}})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": "false"})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": "FALSE"})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": "0"})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": "No"})", false, "sent.jpg", "Server error: Unknown error"},
      {200, R"({"success": false, "message": {"code": 3}})", false, "sent.jpg",
       R"(Server error: {"code":3})"},
      // Deeper than 64 levels is never built, let alone walked
      {200, nested_message(100000), false, "sent.jpg", "Upload error: JSON nested deeper than 64 levels",
       "Sunucunun yanıtı anlaşılamadı."},
      {200, nested_message(62), false, "sent.jpg",
       "Server error: " + std::string(62, '[') + std::string(62, ']')},
      // Refusals that are not strict JSON, though they name "success"
      {200, "{\"success\":false,\"message\":\"Ge\xe7" "ersiz dosya t\xfcr\xfc\"}", false, "sent.jpg",
       "Server error: Geçersiz dosya türü", "Sunucunun mesajı: Geçersiz dosya türü"},
      {200, R"({"success": false, "message": "kota", "oran": NaN})", false, "sent.jpg",
       R"(Server response: {"success": false, "message": "kota", "oran": NaN})", "Sunucunun yanıtı anlaşılamadı."},
      {200, R"({"success": true, "boyut": 1e400})", false, "sent.jpg",
       R"(Server response: {"success": true, "boyut": 1e400})", "Sunucunun yanıtı anlaşılamadı."},
      {200, "{\"success\": false}\n<!-- 0.02 s -->", false, "sent.jpg",
       "Server response: {\"success\": false}\n<!-- 0.02 s -->", "Sunucunun yanıtı anlaşılamadı."},
      {200, "<br />\n<b>Warning</b>:  Undefined variable $boyut in <b>/var/www/upload.php</b> on line <b>9</b><br />\n"
            R"({"success": false, "message": "Dosya türü desteklenmiyor"})",
       false, "sent.jpg",
       "Server response: <br />\n<b>Warning</b>:  Undefined variable $boyut in <b>/var/www/upload.php</b> on line "
       "<b>9</b><br />\n"
       R"({"success": false, "message": "Dosya türü desteklenmiyor"})",
       "Sunucunun yanıtı anlaşılamadı."},
      // Not UTF-8: read as Windows-1254 to be shown, never taken for success
      {200, "{\"success\": true, \"filename\": \"r\xfdht\xfdm.jpg\"}", false, "sent.jpg",
       "Upload error: the reply is not UTF-8", "Sunucunun yanıtı anlaşılamadı."},
      {200, "Y\xfckleme ba\xfe" "ar\xfds\xfdz \x80", false, "sent.jpg", "Server response: Yükleme başarısız €"},
      {200, "  \xfe success", true, "sent.jpg", ""},
      // JSON that is not an object
      {200, R"(["success"])", false, "sent.jpg", "Upload error: reply is a JSON array, not an object"},
      {200, R"("uploaded")", false, "sent.jpg", "Upload error: reply is a JSON string, not an object"},
      {200, "true", false, "sent.jpg", "Upload error: reply is a JSON boolean, not an object"},
      {200, "null", false, "sent.jpg", "Upload error: reply is a JSON null, not an object"},
      // Plain text
      {200, "UPLOADED", true, "sent.jpg", ""},
      {200, "Successfully stored", true, "sent.jpg", ""},
      {200, "Upload unsuccessful", false, "sent.jpg", "Server response: Upload unsuccessful"},
      {200, "file not uploaded", false, "sent.jpg", "Server response: file not uploaded"},
      {200, "Upload FAILED: success rate 0", false, "sent.jpg",
       "Server response: Upload FAILED: success rate 0"},
      {200, "", false, "sent.jpg", "Server response: "},
      {200, "<html><body>Bakım</body></html>", false, "sent.jpg",
       "Server response: <html><body>Bakım</body></html>"},
      // Status
      {201, R"({"success": true})", false, "sent.jpg", R"(HTTP error: 201 - {"success": true})"},
      {500, "Internal Server Error", false, "sent.jpg", "HTTP error: 500 - Internal Server Error",
       "Sunucu 500 koduyla yanıt verdi."},
      {404, "", false, "sent.jpg", "HTTP error: 404 - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 200));
    // Every case sends "sent.jpg", which is what server_filename falls back to.
    const ReplyVerdict verdict = judge_reply(c.status, c.body, "sent.jpg");
    EXPECT_EQ(verdict.outcome.success, c.success);
    EXPECT_EQ(verdict.outcome.server_filename, c.server_name);
    EXPECT_EQ(verdict.console_line, c.line);
    // A cause is present exactly when the reply failed, and this holds for every row.
    EXPECT_EQ(verdict.outcome.cause.empty(), c.success) << verdict.outcome.cause;
    if (c.cause) {
      EXPECT_EQ(verdict.outcome.cause, c.cause);
    }
  }
}

// A host's long message is cut for the box, on a character's edge.
TEST(JudgeReply, ShortensALongHostMessageForTheBox) {
  const auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // 150 one-byte letters plus 100 two-byte "ş" make 350 bytes and 250 characters.
  const std::string message = repeat("a", 150) + repeat("ş", 100);
  const ReplyVerdict verdict = judge_reply(200, R"({"success": 0, "message": ")" + message + "\"}", "sent.jpg");
  EXPECT_EQ(verdict.console_line, "Server error: " + message);
  // The console line keeps the whole message. The cause keeps 150 "a" and 50 "ş", which is 250
  // bytes, ending on a whole "ş" before the ellipsis.
  EXPECT_EQ(verdict.outcome.cause, "Sunucunun mesajı: " + repeat("a", 150) + repeat("ş", 50) + "…");
}

// Under Turkish rules "I" lower-cases to a dotless i: keywords in capitals must still be read.
TEST(JudgeReply, ReadsKeywordsInCapitalsUnderTheTurkishLocale) {
  const TurkishLocale turkish;
  // The test fails rather than skips when the locale is missing, so a build without it cannot pass
  // silently.
  ASSERT_TRUE(turkish.available()) << "tr_TR.UTF-8 is missing: scripts/setup generates it";
  // "FAILED" outweighs "SUCCESS", just as it does in lower case.
  EXPECT_FALSE(judge_reply(200, "UPLOAD FAILED: SUCCESS RATE 0", "sent.jpg").outcome.success);
  EXPECT_FALSE(judge_reply(200, "FAILED (UPLOADED: 0)", "sent.jpg").outcome.success);
  EXPECT_TRUE(judge_reply(200, "UPLOADED SUCCESSFULLY", "sent.jpg").outcome.success);
}

}  // namespace
}  // namespace lumastra
