/*
 * Tests how the settings record is loaded, written and formatted. load_config prints a Turkish
 * notice and falls back to exactly default_config for any unreadable, hostile or rejected file.
 * Otherwise it keeps a parsed file whole, in its key order, and warns once about an http endpoint.
 * settings_text writes JSON with two-space indents and CRLF line ends. write_config replaces the
 * file whole and keeps the previous file when the write fails. Each ConfigFiles test works in a
 * folder named after the process, made fresh in SetUp and removed in TearDown.
 */
#include "config/config.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace lumastra {
namespace {

namespace fs = std::filesystem;

// The folder name carries this id, so test processes running side by side each get their own
// folder.
int process_id() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // remove_all first clears whatever an earlier run left there if it ended before TearDown.
    dir_ = fs::temp_directory_path() / ("lumastra-config-" + std::to_string(process_id()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the bytes in binary, so no line end is translated. The temporary stream is closed, and
  // the bytes flushed, before the path is returned.
  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  // Reads the file back byte for byte, in binary.
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Loads and returns the record with what it printed.
  static std::pair<Config, std::string> load(const fs::path& file) {
    ::testing::internal::CaptureStdout();
    // Capture starts before load_config because the notices are printed while it loads.
    Config record = load_config(file);
    return {record, ::testing::internal::GetCapturedStdout()};
  }

  fs::path dir_;
};

// The exact text settings_text gives for default_config: its nine keys in the program's order, a
// two-space indent, CRLF line ends and one array element per line.
constexpr const char* kDefaultsText =
    "{\r\n"
    "  \"server_url\": \"https://korvelle.net\",\r\n"
    "  \"upload_path\": \"/uploads/\",\r\n"
    "  \"upload_endpoint\": \"https://korvelle.net/upload.php\",\r\n"
    "  \"max_file_size\": 10485760,\r\n"
    "  \"allowed_extensions\": [\r\n"
    "    \".jpg\",\r\n"
    "    \".jpeg\",\r\n"
    "    \".png\",\r\n"
    "    \".gif\",\r\n"
    "    \".bmp\",\r\n"
    "    \".webp\"\r\n"
    "  ],\r\n"
    "  \"auto_copy_link\": true,\r\n"
    "  \"auto_startup\": false,\r\n"
    "  \"app_name\": \"Korvelle Uploader\",\r\n"
    "  \"version\": \"1.0.0\"\r\n"
    "}";

// A missing file is not an error: only the defaults notice is printed, with no warning line before
// it.
TEST_F(ConfigFiles, MissingFileGivesTheNineDefaultsInOrder) {
  const auto [record, output] = load(dir_ / "korvelle_config.json");
  EXPECT_EQ(output, "ℹ️ Varsayılan konfigürasyon kullanılıyor\n");
  EXPECT_EQ(settings_text(record), kDefaultsText);
}

TEST_F(ConfigFiles, UnreadableFilesFallBackToTheDefaults) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A syntax error, an empty file, a byte-order mark, invalid UTF-8, NaN, a second value after the
  // first and an endpoint whose scheme is neither http nor https are all rejected alike.
  const Case cases[] = {
      {"not JSON", "{server_url: x}"},
      {"empty", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"server_url\": \"https://a.test\"}"},
      {"invalid UTF-8", "{\"app_name\": \"\xC3\x28\"}"},
      {"NaN", "{\"max_file_size\": NaN}"},
      {"two values", "{} {}"},
      // The HTTP client would read a local file, or speak to another kind of service.
      {"a file:// endpoint", "{\"upload_endpoint\": \"file:///etc/passwd\"}"},
      {"an ftp:// endpoint", "{\"upload_endpoint\": \"ftp://127.0.0.1/upload.php\"}"},
      {"an endpoint with no scheme", "{\"upload_endpoint\": \"korvelle.net/upload.php\"}"},
  };
  // Each case overwrites the same file, and each must give the warning, the defaults notice and
  // exactly default_config.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [record, output] = load(write("korvelle_config.json", c.bytes));
    EXPECT_TRUE(output.starts_with("⚠️ Konfigürasyon dosyası okunamadı: ")) << output;
    EXPECT_TRUE(output.ends_with("\nℹ️ Varsayılan konfigürasyon kullanılıyor\n")) << output;
    EXPECT_EQ(record, default_config());
  }
}

TEST_F(ConfigFiles, AnUploadEndpointOverHttpIsKeptWithOneWarning) {
  struct Case {
    std::string endpoint;
    bool warned;
  };
  // The scheme check ignores letter case: "HTTP" is kept with the warning, and "HTTPS" is accepted
  // without one.
  const Case cases[] = {
      {"http://127.0.0.1:8080/upload.php", true},
      {"HTTP://korvelle.net/upload.php", true},
      {"HTTPS://korvelle.net/upload.php", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    const auto [record, output] = load(write("korvelle_config.json", "{\"upload_endpoint\": \"" + c.endpoint + "\"}"));
    EXPECT_EQ(record["upload_endpoint"], c.endpoint);
    // The success line names the full path. The http warning, when given, is the only line after
    // it.
    EXPECT_EQ(output, "✅ Konfigürasyon dosyası yüklendi: " + (dir_ / "korvelle_config.json").string() + "\n" +
                          (c.warned ? "⚠️ Yükleme adresi http ile başlıyor: yüklemeler şifrelenmeden gönderilecek\n" : ""));
  }
}

TEST_F(ConfigFiles, AFolderInPlaceOfTheFileCountsAsUnreadable) {
  fs::create_directory(dir_ / "korvelle_config.json");
  const auto [record, output] = load(dir_ / "korvelle_config.json");
  EXPECT_TRUE(output.starts_with("⚠️ Konfigürasyon dosyası okunamadı: ")) << output;
  // The warning quotes the path, so the file's name is followed by a closing quote and the line
  // end.
  EXPECT_NE(output.find("korvelle_config.json'\n"), std::string::npos) << output;
#ifndef _WIN32
  // The system's own reason; Windows words it its own way.
  EXPECT_NE(output.find("okunamadı: Is a directory"), std::string::npos) << output;
#endif
  EXPECT_EQ(record, default_config());
}

// What stands in the file's place is never waited on, read without bound or walked deeply.
TEST_F(ConfigFiles, HostileThingsInPlaceOfTheFileFallBackToTheDefaults) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  // The FIFO and the link to /dev/zero are expected to fail with the system's "Invalid argument"
  // reason. The text is 1 MiB of x plus nine bytes of JSON around it, just over the 1048576-byte
  // limit. 100000 brackets pass the 64-level limit, and 1e400 does not fit a double.
  std::vector<Case> cases = {
#ifndef _WIN32
      // Neither exists on Windows.
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Invalid argument"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "Invalid argument"},
#endif
      {"over a mebibyte",
       [](const fs::path& p) { std::ofstream(p) << "{\"a\": \"" << std::string(1024 * 1024, 'x') << "\"}"; },
       "file larger than 1048576 bytes"},
      {"nested 100000 deep",
       [](const fs::path& p) { std::ofstream(p) << std::string(100000, '[') << std::string(100000, ']'); },
       "nested deeper than 64 levels"},
      {"a number out of range", [](const fs::path& p) { std::ofstream(p) << "{\"max_file_size\": 1e400}"; },
       "number overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "korvelle_config.json";
    // The previous case's FIFO or link is removed first, since mkfifo and create_symlink fail when
    // the path already exists.
    fs::remove(file);
    c.make(file);
    const auto [record, output] = load(file);
    EXPECT_TRUE(output.starts_with("⚠️ Konfigürasyon dosyası okunamadı: ")) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with("\nℹ️ Varsayılan konfigürasyon kullanılıyor\n")) << output;
    EXPECT_EQ(record, default_config());
  }
}

// The object plus 63 arrays make 64 levels, the deepest the loader accepts, one short of the limit
// tested above.
TEST_F(ConfigFiles, DeepButBoundedNestingParses) {
  const auto [record, output] =
      load(write("korvelle_config.json", "{\"deep\": " + std::string(63, '[') + std::string(63, ']') + "}"));
  EXPECT_TRUE(output.starts_with("✅ Konfigürasyon dosyası yüklendi: ")) << output;
  EXPECT_TRUE(record.contains("deep"));
}

#ifndef _WIN32
// Windows lets only administrators make symbolic links.
TEST_F(ConfigFiles, ALinkToARegularFileIsFollowed) {
  // Only the link, not its target, carries the config file's name.
  write("real.json", "{\"linked\": true}");
  fs::create_symlink(dir_ / "real.json", dir_ / "korvelle_config.json");
  const auto [record, output] = load(dir_ / "korvelle_config.json");
  EXPECT_TRUE(output.starts_with("✅ Konfigürasyon dosyası yüklendi: ")) << output;
  EXPECT_TRUE(record.contains("linked"));
}
#endif

TEST_F(ConfigFiles, AParsedFileWinsWholeAndKeepsItsOrder) {
  const auto [record, output] = load(write(
      "korvelle_config.json",
      "{\r\n \"zeta\": 1, \"server_url\": \"https://a.test\", \"app_name\": \"Çiçek Şükrü ı\"}"));
  EXPECT_EQ(output, "✅ Konfigürasyon dosyası yüklendi: " + (dir_ / "korvelle_config.json").string() +
                        "\n");
  EXPECT_EQ(settings_text(record),
            "{\r\n  \"zeta\": 1,\r\n  \"server_url\": \"https://a.test\",\r\n"
            "  \"app_name\": \"Çiçek Şükrü ı\"\r\n}");
}

// A parsed array is not replaced by the defaults; only read_flag, which needs an object, throws.
TEST_F(ConfigFiles, AValueThatIsNotAnObjectIsReturnedAsItIs) {
  const auto [record, output] = load(write("korvelle_config.json", "[1, 2]"));
  EXPECT_TRUE(record.is_array());
  EXPECT_THROW(read_flag(record, "auto_startup", false), std::runtime_error);
}

TEST(SettingsText, KeepsEmptyContainersOnTheirLineAndEscapesOnlyWhatJsonMust) {
  Config record;
  record["empty_list"] = Config::array();
  record["empty_object"] = Config::object();
  record["text"] = "satır\nbir \"tırnak\" \x01";
  record["nested"] = {{"a", {1, 2}}};
  EXPECT_EQ(settings_text(record),
            "{\r\n  \"empty_list\": [],\r\n  \"empty_object\": {},\r\n"
            "  \"text\": \"satır\\nbir \\\"tırnak\\\" \\u0001\",\r\n"
            "  \"nested\": {\r\n    \"a\": [\r\n      1,\r\n      2\r\n    ]\r\n  }\r\n}");
}

TEST_F(ConfigFiles, WriteReplacesTheFileWhole) {
  // The old file is longer than the new text, so a leftover tail would show in the comparison
  // below.
  const fs::path file = write("desktop_config.json", std::string(5000, 'x'));
  Config record = default_config();
  record["app_name"] = "Yükleyici";
  write_config(record, file);
  EXPECT_EQ(read(file), settings_text(record));
  // Exactly one entry remains, so no temporary or backup file is left beside the written one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A file-size limit to fail the write half-way exists only on POSIX systems.
#ifndef _WIN32
TEST_F(ConfigFiles, AFailedWriteReachesTheCallerAndKeepsThePreviousFile) {
  const fs::path file = write("desktop_config.json", "previous");
  Config record = default_config();
  record["padding"] = std::string(4096, 'p');
  // The file-size limit makes the write itself fail half-way, as a full disk would.
  const auto write_under_limit = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above, so crossing this 1024-byte limit makes the write return an error
    // instead of killing the process. The 4096-byte padding makes sure the limit is crossed.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      write_config(record, file);
    } catch (const std::exception&) {
      // The exit code reports the outcome: 7 when it threw and the old content is intact, 8 when
      // it threw but the file changed, and 9 when it did not throw.
      std::exit(read(file) == "previous" ? 7 : 8);
    }
    std::exit(9);
  };
  // The child process takes the file-size limit and the signal setting with it, so the test
  // process is untouched.
  EXPECT_EXIT(write_under_limit(), ::testing::ExitedWithCode(7), "");
  // The failed write left no temporary file behind in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}
#endif

TEST_F(ConfigFiles, WriteIntoAMissingFolderThrows) {
  // The missing folder is not created; the failure comes out as std::system_error.
  EXPECT_THROW(write_config(default_config(), dir_ / "missing" / "desktop_config.json"),
               std::system_error);
}

// true and 1 read as true, and false and 0 as false. The strings "False" and "no" read as false
// and "yes" as true, and null reads as false even with a default of true. Only a missing key gives
// the default.
TEST(ReadFlag, ReadsBooleansAndTheirLookalikes) {
  const Config record = Config::parse(
      R"({"t": true, "f": false, "one": 1, "zero": 0, "s_false": "False", "s_no": "no",
          "s_yes": "yes", "nul": null})");
  EXPECT_TRUE(read_flag(record, "t", false));
  EXPECT_FALSE(read_flag(record, "f", true));
  EXPECT_TRUE(read_flag(record, "one", false));
  EXPECT_FALSE(read_flag(record, "zero", true));
  EXPECT_FALSE(read_flag(record, "s_false", true));
  EXPECT_FALSE(read_flag(record, "s_no", true));
  EXPECT_TRUE(read_flag(record, "s_yes", false));
  EXPECT_FALSE(read_flag(record, "nul", true));
  EXPECT_FALSE(read_flag(record, "missing", false));
  EXPECT_TRUE(read_flag(record, "missing", true));
}

}  // namespace
}  // namespace lumastra
