// The test image host against libcurl, the HTTP client the application uses.

#include "test_image_host.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Outcome of one transfer; code stays CURLE_OK for HTTP error statuses such as 404, which show
// only in status.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string content_type;
  std::string error;  // curl's words for a failed transfer
};

struct Transfer {
  std::string url;
  std::string ca_file;  // empty: the system's trust store
  long timeout_ms = 20000;
  // Form "host:port:address", pinning a name to an address without DNS.
  std::string resolve;  // a CURLOPT_RESOLVE entry
};

// curl write callback: it appends each chunk to the string given as WRITEDATA and reports every
// byte as taken, so curl never aborts the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Mime = std::unique_ptr<curl_mime, decltype(&curl_mime_free)>;

// Uses a fresh easy handle per call; a non-null form makes the request a multipart POST, otherwise
// it is a GET.
Reply perform(const Transfer& transfer, curl_mime* form) {
  Easy easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, curl_slist_free_all);
  Reply reply;
  // curl fills this buffer during perform; it stays empty when the transfer succeeds.
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy.get(), CURLOPT_URL, transfer.url.c_str());
  if (!transfer.ca_file.empty())
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, transfer.ca_file.c_str());
  if (!transfer.resolve.empty()) {
    // The list must outlive curl_easy_perform, so it is owned here until the function returns.
    resolve.reset(curl_slist_append(nullptr, transfer.resolve.c_str()));
    curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolve.get());
  }
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, transfer.timeout_ms);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply.body);
  if (form != nullptr) curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, form);
  reply.code = curl_easy_perform(easy.get());
  reply.error = error;
  // Status stays 0 when no HTTP response arrived.
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  const char* content_type = nullptr;
  // The string belongs to the handle, so it is copied before the handle is cleaned up.
  curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &content_type);
  if (content_type != nullptr) reply.content_type = content_type;
  return reply;
}

// The form the application sends.
Reply upload(const TestImageHost& host, const std::string& filename, const std::string& content,
             long timeout_ms = 20000) {
  // The form lives on this handle only until perform returns, and both are freed together.
  Easy easy(curl_easy_init(), curl_easy_cleanup);
  Mime form(curl_mime_init(easy.get()), curl_mime_free);
  curl_mimepart* part = curl_mime_addpart(form.get());
  curl_mime_name(part, "upload_type");
  curl_mime_data(part, "desktop_app", CURL_ZERO_TERMINATED);
  part = curl_mime_addpart(form.get());
  curl_mime_name(part, "timestamp");
  curl_mime_data(part, "2026-03-07T09:05:04.123456", CURL_ZERO_TERMINATED);
  part = curl_mime_addpart(form.get());
  curl_mime_name(part, "image");
  curl_mime_filename(part, filename.c_str());
  // Always declared JPEG, whatever the file name's extension says.
  curl_mime_type(part, "image/jpeg");
  curl_mime_data(part, content.data(), content.size());
  return perform({host.upload_endpoint(), host.ca_file(), timeout_ms, {}}, form.get());
}

Reply fetch(const TestImageHost& host, const std::string& path) {
  return perform({host.base_url() + path, host.ca_file(), 20000, {}}, nullptr);
}

// Bytes that hold CR, LF and "--" runs, as a multipart body must carry unchanged.
std::string binary_content(std::size_t size) {
  // The fixed seed makes every run send the same bytes.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() % 256);
  // Every 997 bytes, 4 bytes are overwritten with CR LF "--"; for 300000 bytes that gives 301
  // runs, at 0, 997, …, 299100.
  for (std::size_t i = 0; i + 4 < size; i += 997) bytes.replace(i, 4, "\r\n--");
  return bytes;
}

// One-shot EVP_Digest, apart from the host's Sha256 class, so the check does not share its code.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0x0f];
  }
  return hex;
}

// Each test gets its own host process and directory, which are removed when the fixture ends.
class ImageHost : public ::testing::Test {
 protected:
  TestImageHost host_;
};

TEST_F(ImageHost, KeepsLogsAndServesANormalUpload) {
  const std::string content = binary_content(300000);
  // A name with non-ASCII bytes checks that the file name survives the form encoding and decoding.
  const Reply reply = upload(host_, "ekran görüntüsü.png", content);

  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(nlohmann::json::parse(reply.body),
            (nlohmann::json{{"success", true}, {"filename", "ekran görüntüsü.png"}}));

  const auto requests = host_.requests();
  // The host writes one log line per request.
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::json& request = requests[0];
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["path"], "/upload.php");
  EXPECT_EQ(request["complete"], true);
  EXPECT_EQ(request["status"], 200);
  // Compared as nlohmann::json objects, so key order in the log does not matter.
  EXPECT_EQ(request["fields"], (nlohmann::json{{"timestamp", "2026-03-07T09:05:04.123456"},
                                               {"upload_type", "desktop_app"}}));
  EXPECT_EQ(request["file"]["field"], "image");
  EXPECT_EQ(request["file"]["filename"], "ekran görüntüsü.png");
  EXPECT_EQ(request["file"]["content_type"], "image/jpeg");
  EXPECT_EQ(request["file"]["size"], content.size());
  EXPECT_EQ(request["file"]["sha256"], sha256_hex(content));
  // Looked up through the same storage-name mapping the host uses.
  EXPECT_EQ(host_.stored_file("ekran görüntüsü.png"), content);

  // The percent-encoded UTF-8 of the uploaded name; the host must decode it to find the file.
  const Reply served = fetch(host_, "/uploads/ekran%20g%C3%B6r%C3%BCnt%C3%BCs%C3%BC.png");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, content);
  // A missing upload and an unrouted path both get 404, and both are logged, making four entries
  // with the upload and the fetch.
  EXPECT_EQ(fetch(host_, "/uploads/yok.png").status, 404);
  EXPECT_EQ(fetch(host_, "/index.html").status, 404);
  const auto after = host_.requests();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3]["method"], "GET");
  EXPECT_EQ(after[3]["path"], "/index.html");
  EXPECT_EQ(after[3]["status"], 404);
}

// Quotes, shell characters, emoji, line breaks, a backslash and path traversal must all be logged
// exactly and stored inside uploads/.
TEST_F(ImageHost, LogsHostileFileNamesByteForByteAndKeepsThemInItsFolder) {
  const std::string names[] = {
      "tırnak \"çift\" 'tek'.jpg",
      "{süslü} [köşeli] $HOME ; rm -rf *.jpg",
      "ğüşıöç İ ĞÜŞIÖÇ 📷.jpg",
      "satır\nsonu\r.jpg",
      "back\\slash.jpg",
      "../dışarı.jpg",
      "..",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Reply reply = upload(host_, name, "jpeg " + name);
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(nlohmann::json::parse(reply.body)["filename"], name);
    const nlohmann::json file = host_.requests().back()["file"];
    EXPECT_EQ(file["filename"], name);
    EXPECT_EQ(host_.stored_file(name), "jpeg " + name);
    // stored_as is the name the host chose on disk; its parent must be uploads/, so "../" and ".."
    // cannot escape.
    const fs::path stored = host_.dir() / "uploads" / file["stored_as"].get<std::string>();
    EXPECT_EQ(stored.parent_path(), host_.dir() / "uploads");
    EXPECT_TRUE(fs::is_regular_file(stored));
  }
  // This file would exist if the traversal name had been used as a path.
  EXPECT_FALSE(fs::exists(host_.dir() / "dışarı.jpg"));
}

// In reply mode the host answers with the configured status, body and type unchanged, but still
// reads and logs the upload.
TEST_F(ImageHost, ReplyModeAnswersVerbatimAndStillLogsTheUpload) {
  struct Case {
    int status;
    const char* body;
    const char* content_type;
  };
  const Case cases[] = {
      {201, R"({"success": true, "filename": "x.jpg"})", "application/json"},
      {200, "", "text/plain"},
      {503, "bakımda\r\n", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    host_.set_behaviour({{"mode", "reply"},
                         {"status", c.status},
                         {"body", c.body},
                         {"content_type", c.content_type}});
    const Reply reply = upload(host_, "a.jpg", "1234");
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.content_type, c.content_type);
    const nlohmann::json request = host_.requests().back();
    EXPECT_EQ(request["mode"], "reply");
    EXPECT_EQ(request["status"], c.status);
    // The body is still counted in reply mode: "1234" is 4 bytes.
    EXPECT_EQ(request["file"]["size"], 4);
  }
}

TEST_F(ImageHost, AModeForNamesFromAPrefixLeavesOtherNamesToNormalMode) {
  // names_from limits the mode to uploads whose name starts with "b_".
  host_.set_behaviour({{"mode", "reply"}, {"status", 500}, {"body", "kapalı"}, {"names_from", "b_"}});
  EXPECT_EQ(upload(host_, "b_1.jpg", "1234").status, 500);
  EXPECT_EQ(host_.requests().back()["mode"], "reply");
  // "ab_1.jpg" contains "b_" but does not start with it, so normal mode handles it.
  const Reply other = upload(host_, "ab_1.jpg", "1234");
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(nlohmann::json::parse(other.body)["filename"], "ab_1.jpg");
  EXPECT_EQ(host_.requests().back()["mode"], "normal");
}

TEST_F(ImageHost, NormalModeCanNameAnotherFileAndTakeItsTime) {
  // filename replaces the name in the reply; delay_ms and read_rate slow the host, and the upload
  // must still finish.
  host_.set_behaviour(
      {{"mode", "normal"}, {"filename", "sunucu.jpg"}, {"delay_ms", 100}, {"read_rate", 500000}});
  const std::string content = binary_content(200000);
  const Reply reply = upload(host_, "gönderilen.jpg", content);
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(nlohmann::json::parse(reply.body)["filename"], "sunucu.jpg");
  // The log keeps the name the client sent, while the file is stored under the reply's name.
  EXPECT_EQ(host_.requests().back()["file"]["filename"], "gönderilen.jpg");
  EXPECT_EQ(host_.stored_file("sunucu.jpg"), content);

  // Setting normal mode again drops the name override.
  host_.set_behaviour({{"mode", "normal"}});
  EXPECT_EQ(nlohmann::json::parse(upload(host_, "b.jpg", "b").body)["filename"], "b.jpg");
}

TEST_F(ImageHost, RefusesMalformedCommands) {
  // An unknown mode, a status of 20, a negative delay and an unknown key must each be refused;
  // set_behaviour throws when the answer is not OK.
  for (const nlohmann::json& command :
       {nlohmann::json{{"mode", "sleep"}}, nlohmann::json{{"mode", "reply"}, {"status", 20}},
        nlohmann::json{{"delay_ms", -5}}, nlohmann::json{{"colour", "red"}}}) {
    SCOPED_TRACE(command.dump());
    EXPECT_THROW(host_.set_behaviour(command), std::runtime_error);
  }
}

TEST_F(ImageHost, HangAndCloseEndInCurlErrors) {
  const std::string content = binary_content(300000);

  host_.set_behaviour({{"mode", "close"}});
  const Reply closed = upload(host_, "a.jpg", content);
  EXPECT_NE(closed.code, CURLE_OK);
  // Close must cut the connection, not let the client run into its time-out.
  EXPECT_NE(closed.code, CURLE_OPERATION_TIMEDOUT);
  const nlohmann::json cut = host_.requests().back();
  EXPECT_EQ(cut["mode"], "close");
  // The log marks the body as cut short and records only the bytes that arrived; nothing is
  // stored.
  EXPECT_EQ(cut["complete"], false);
  EXPECT_LT(cut["file"]["size"], content.size());
  EXPECT_EQ(host_.stored_file("a.jpg"), std::nullopt);

  host_.set_behaviour({{"mode", "hang"}});
  // A 1 s limit keeps the hung request short.
  const Reply hung = upload(host_, "b.jpg", content, 1000);
  EXPECT_EQ(hung.code, CURLE_OPERATION_TIMEDOUT);
  const nlohmann::json held = host_.requests().back();
  EXPECT_EQ(held["mode"], "hang");
  // Hang reads the whole body and then never answers, so no status is logged.
  EXPECT_EQ(held["complete"], true);
  EXPECT_EQ(held["file"]["size"], content.size());
  EXPECT_TRUE(held["status"].is_null());

  // Another request hangs while the host is told to stop: it still ends by itself.
  const Reply second = upload(host_, "c.jpg", "c", 1000);
  EXPECT_EQ(second.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(host_.stop(), 0);
}

TEST_F(ImageHost, IsTrustedThroughItsCaFileOnly) {
  const std::string port = std::to_string(host_.port());
  // The certificate must match the name "localhost", which is pinned to the loopback address.
  const Reply by_name = perform({"https://localhost:" + port + "/x", host_.ca_file(), 20000,
                                 "localhost:" + port + ":127.0.0.1"},
                                nullptr);
  EXPECT_EQ(by_name.code, CURLE_OK) << curl_easy_strerror(by_name.code);
  // 404 because /x has no route; a TLS success is all that matters here.
  EXPECT_EQ(by_name.status, 404);

  // Without the CA file the system trust store is used, which does not know the host's CA.
  const Reply untrusted = perform({host_.base_url() + "/x", {}, 20000, {}}, nullptr);
  EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION);
  // The refused handshake never becomes an HTTP request, so only the first is logged.
  EXPECT_EQ(host_.requests().size(), 1u);
}

TEST_F(ImageHost, ResetsStallsAndFloods) {
  const std::string content = binary_content(300000);

  host_.set_behaviour({{"mode", "reset"}});
  const Reply reset = upload(host_, "a.jpg", content);
  // Depending on when the reset lands, curl reports it while sending or while receiving.
  EXPECT_TRUE(reset.code == CURLE_SEND_ERROR || reset.code == CURLE_RECV_ERROR) << reset.error;
  EXPECT_NE(reset.error.find("reset"), std::string::npos) << reset.error;
  EXPECT_EQ(host_.requests().back()["mode"], "reset");

  host_.set_behaviour({{"mode", "stall"}});
  const Reply stalled = upload(host_, "b.jpg", content, 1000);
  EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
  // Stall sends the status and the start of the JSON body, then stops, so the client times out
  // with a partial body.
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(stalled.body, R"({"success": )");

  // 3 << 20 is 3145728 bytes of 'x', after which the reply ends normally.
  host_.set_behaviour({{"mode", "flood"}, {"body_bytes", 3 << 20}});
  const Reply flooded = upload(host_, "c.jpg", content);
  EXPECT_EQ(flooded.code, CURLE_OK) << flooded.error;
  EXPECT_EQ(flooded.body, std::string(3 << 20, 'x'));

  host_.set_behaviour({{"mode", "flood"}});
  // Without body_bytes the flood never ends; more than 1 MiB must arrive before the 1 s limit.
  const Reply endless = upload(host_, "d.jpg", content, 1000);
  EXPECT_EQ(endless.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_GT(endless.body.size(), 1u << 20);
}

// Each case starts its own host with a spoilt certificate. Its own CA file is trusted, yet
// verification fails for the stated reason and no request is logged.
TEST(SpoiltCertificate, FailsTheChecksItIsMeantTo) {
  struct Case {
    const char* certificate;
    const char* reason;
  };
  const Case cases[] = {
      {"expired", "certificate has expired"},
      {"other-name", "no alternative certificate subject name matches"},
      {"unknown-ca", "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate);
    TestImageHost host(c.certificate);
    const Reply reply = fetch(host, "/x");
    EXPECT_EQ(reply.code, CURLE_PEER_FAILED_VERIFICATION);
    // Matched as a substring of curl's error text.
    EXPECT_NE(reply.error.find(c.reason), std::string::npos) << reply.error;
    EXPECT_TRUE(host.requests().empty());
  }
}

}  // namespace
