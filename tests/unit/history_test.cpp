/*
 * Tests the upload history. history_text writes records as a JSON array with one record per line,
 * and parse_history reads such text back. From damaged or foreign text, parse_history salvages
 * each whole record with a web link and sets damage. UploadHistory keeps a file of records on
 * disk, capped at the newest 500, and may be written from several threads. The HistoryFile fixture
 * gives each test a fresh directory named after the test and removes it afterwards.
 */
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history/history_text.hpp"
#include "history/upload_history.hpp"

namespace lumastra {
namespace {

namespace fs = std::filesystem;

// Puts the same name in both name fields, uses the single flow and leaves the last field, a
// filesystem path, empty.
UploadRecord record_of(const std::string& link, const std::string& name = "kedi.png") {
  return {link, name, name, "2026-12-14T21:30:05", UploadFlow::single, {}};
}

std::vector<std::string> links_of(const std::vector<UploadRecord>& records) {
  std::vector<std::string> links;
  for (const UploadRecord& record : records) links.push_back(record.link);
  return links;
}

// Binary mode returns the file's exact bytes, with no line-ending changes.
std::string file_text(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

TEST(HistoryText, EveryFieldComesBackAndTheFileIsAJsonArrayOfOneRecordALine) {
  // The records cover a UTF-8 path, a name with quotes, a newline and an emoji, the bulk and
  // print_screen flows, and a record with no flow.
  const std::vector<UploadRecord> records{
      {"https://h.test/uploads/%C3%A7i%C3%A7ek.png", "çiçek_20261214_213005.png", "çiçek \"bahçe\"\n🌸.png",
       "2026-12-14T21:30:05", UploadFlow::bulk, fs::path(u8"/ev/uploads/çiçek_20261214_213005.png")},
      {"http://h.test/uploads/screenshot_1.png", "screenshot_1.png", "screenshot_1.png", "2026-12-14T21:31:00",
       UploadFlow::print_screen, {}},
      {"https://h.test/uploads/a.png", "a.png", "a.png", "2026-12-14T21:32:00", std::nullopt, {}},
  };
  const std::string text = history_text(records);
  const ParsedHistory parsed = parse_history(text);
  // The message after the check is evaluated only on failure, and only then does damage hold a
  // value to dereference.
  EXPECT_FALSE(parsed.damage) << *parsed.damage;
  EXPECT_EQ(parsed.records, records);
  EXPECT_TRUE(nlohmann::json::parse(text).is_array());
  // records + 2 counts a line break after "[", after each record and after "]". It holds only if
  // the newline inside the third record's name is written escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<std::ptrdiff_t>(records.size() + 2));
  EXPECT_TRUE(parse_history("[]").records.empty());
  EXPECT_FALSE(parse_history("[]").damage);
}

// What a damaged or foreign file gives up: every whole record with a web link, and a word
// that something was left out.
TEST(HistoryText, ADamagedOrForeignFileGivesUpWhatParses) {
  // Minimal records with only a link and a flow; the cases expect these to be enough to keep.
  const std::string a = R"({"link":"https://h.test/uploads/a.png","flow":"single"})";
  const std::string b = R"({"link":"https://h.test/uploads/b.png","flow":"drop"})";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> links;
  };
  // Every case must set damage, even where every record survives, as with a byte-order mark. Links
  // that are not http or https, that hold a line break, that are not text, or that are missing are
  // all dropped.
  const std::vector<Case> cases{
      {"not JSON", "bu bir liste değil", {}},
      {"an object", R"({"link":"https://h.test/uploads/a.png"})", {}},
      {"foreign values among records", "[1, \"x\", null, " + a + "]", {"https://h.test/uploads/a.png"}},
      {"cut in the middle of a line", "[\n" + a + ",\n" + b.substr(0, 20), {"https://h.test/uploads/a.png"}},
      {"a spoilt line between whole ones", "[\n" + a + ",\n{\"link\": \x01\x02,\n" + b + "\n]\n",
       {"https://h.test/uploads/a.png", "https://h.test/uploads/b.png"}},
      {"a byte-order mark", "\xEF\xBB\xBF[\n" + a + "\n]\n", {"https://h.test/uploads/a.png"}},
      {"links a browser must not get",
       R"J([{"link":"file:///etc/passwd"},{"link":"C:\\Windows\\evil.exe"},{"link":"javascript:alert(1)"},)J"
       R"J({"link":"https://h.test/a\nb"},{"link":42},{"flow":"single"},)J" + a + "]",
       {"https://h.test/uploads/a.png"}},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), {}},
  };
  for (const Case& c : cases) {
    const ParsedHistory parsed = parse_history(c.text);
    EXPECT_EQ(links_of(parsed.records), c.links) << c.what;
    EXPECT_TRUE(parsed.damage) << c.what;
  }
}

class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the directory after the running test keeps tests from sharing files. A leftover from
    // an earlier run is removed first.
    dir_ = fs::temp_directory_path() /
           ("lumastra-history-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file() const { return dir_ / "upload_history.json"; }

  fs::path dir_;
};

TEST_F(HistoryFile, RecordsAreStampedKeptInOrderAndCappedAtTheLast500) {
  UploadHistory history(file());
  EXPECT_TRUE(history.read().empty());
  // 503 records push the first three out: the newest 500 are kept, so the front is record 3 and
  // the back record 502.
  for (int i = 0; i < 503; ++i) history.record(record_of("https://h.test/uploads/" + std::to_string(i) + ".png"));
  const std::vector<UploadRecord> records = history.read();
  ASSERT_EQ(records.size(), 500u);
  EXPECT_EQ(records.front().link, "https://h.test/uploads/3.png");
  EXPECT_EQ(records.back().link, "https://h.test/uploads/502.png");
  // The stored time must be a date and a time to the second joined by T, with no fraction or zone.
  EXPECT_TRUE(std::regex_match(records.back().time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << records.back().time;
  EXPECT_FALSE(parse_history(file_text(file())).damage);
}

TEST_F(HistoryFile, ADamagedFileIsReportedOnceAndTheNextRecordReplacesItWithAGoodOne) {
  // One whole record, then a line of control bytes and no closing bracket.
  std::ofstream(file()) << "[\n" << R"({"link":"https://h.test/uploads/eski.png"},)" << "\n\x01\x02 bozuk\n";
  UploadHistory history(file());
  // Standard output is captured across two reads and a record, so the test can count how often the
  // damage warning appears.
  testing::internal::CaptureStdout();
  EXPECT_EQ(links_of(history.read()), std::vector<std::string>{"https://h.test/uploads/eski.png"});
  history.read();
  history.record(record_of("https://h.test/uploads/yeni.png"));
  const std::string output = testing::internal::GetCapturedStdout();
  const std::string line = "⚠️ Yükleme geçmişi bozuk, okunabilen 1 kayıt kullanılıyor: ";
  ASSERT_NE(output.find(line), std::string::npos) << output;
  // A second search, starting just past the first match, must find nothing: the warning appears
  // once however often the history is read.
  EXPECT_EQ(output.find(line, output.find(line) + 1), std::string::npos) << "reported more than once:\n" << output;

  // The record call must rewrite the file whole: it now parses clean and holds the salvaged record
  // followed by the new one.
  const ParsedHistory parsed = parse_history(file_text(file()));
  EXPECT_FALSE(parsed.damage);
  EXPECT_EQ(links_of(parsed.records),
            (std::vector<std::string>{"https://h.test/uploads/eski.png", "https://h.test/uploads/yeni.png"}));
}

TEST_F(HistoryFile, AFileThatCannotBeReplacedLosesNothingButItsRecordAndSaysSo) {
  // A directory at the file's path makes saving fail.
  fs::create_directories(file());
  UploadHistory history(file());
  testing::internal::CaptureStdout();
  history.record(record_of("https://h.test/uploads/a.png"));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("❌ Yükleme geçmişi kaydedilemedi: "), std::string::npos) << output;
  // The directory must survive the failed save; only the new record is lost, and the failure goes
  // to standard output.
  EXPECT_TRUE(fs::is_directory(file()));
}

// Print Screen records on the hotkey thread while the UI thread records a bulk run.
TEST_F(HistoryFile, RecordsFromTwoThreadsAllLand) {
  UploadHistory history(file());
  const auto record_many = [&history](const std::string& prefix) {
    // Each thread records 40 entries. All 80 must be in the file afterwards, so each record call
    // must keep the other thread's earlier entries.
    for (int i = 0; i < 40; ++i) history.record(record_of("https://h.test/uploads/" + prefix + std::to_string(i) + ".png"));
  };
  std::thread other(record_many, "b");
  record_many("a");
  other.join();
  EXPECT_EQ(history.read().size(), 80u);
}

}  // namespace
}  // namespace lumastra
