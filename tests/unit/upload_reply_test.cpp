#include "upload/upload_reply.hpp"

#include <gtest/gtest.h>

#include "turkish_locale.hpp"

namespace lumastra {
namespace {

struct Case {
  long status;
  const char* body;
  bool success;
  const char* server_name;
  const char* line;
};

TEST(JudgeReply, DecidesEveryKindOfReply) {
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
       "Server error: Dosya çok büyük"},
      {200, R"({"success": false})", false, "sent.jpg", "Server error: Unknown error"},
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
      {500, "Internal Server Error", false, "sent.jpg", "HTTP error: 500 - Internal Server Error"},
      {404, "", false, "sent.jpg", "HTTP error: 404 - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    const ReplyVerdict verdict = judge_reply(c.status, c.body, "sent.jpg");
    EXPECT_EQ(verdict.outcome.success, c.success);
    EXPECT_EQ(verdict.outcome.server_filename, c.server_name);
    EXPECT_EQ(verdict.console_line, c.line);
  }
}

// Under Turkish rules "I" lower-cases to a dotless i: keywords in capitals must still be read.
TEST(JudgeReply, ReadsKeywordsInCapitalsUnderTheTurkishLocale) {
  const TurkishLocale turkish;
  ASSERT_TRUE(turkish.available()) << "tr_TR.UTF-8 is missing: scripts/setup generates it";
  EXPECT_FALSE(judge_reply(200, "UPLOAD FAILED: SUCCESS RATE 0", "sent.jpg").outcome.success);
  EXPECT_FALSE(judge_reply(200, "FAILED (UPLOADED: 0)", "sent.jpg").outcome.success);
  EXPECT_TRUE(judge_reply(200, "UPLOADED SUCCESSFULLY", "sent.jpg").outcome.success);
}

}  // namespace
}  // namespace lumastra
