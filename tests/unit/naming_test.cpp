/*
 * Checks the upload naming helpers against fixed inputs. unique_name keeps a file's base name and
 * extension around a stamp of the form name_stamp gives, and RunNames numbers repeats within one
 * run. The link is built from iri_path_segment and make_link, and local_copy_path keeps a server's
 * name from leaving the uploads folder. shortened_name cuts an overlong name to 255 bytes. Every
 * time here is a hand-built LocalTime, so each expected string follows from the numbers alone.
 */
#include "upload/naming.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"

namespace lumastra {
namespace {

// struct tm counts years from 1900 and months from zero, so at(2026, 3, 7, ...) stores tm_year 126
// and tm_mon 2; only the fields set here are filled.
LocalTime at(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  LocalTime time;
  time.calendar.tm_year = year - 1900;
  time.calendar.tm_mon = month - 1;
  time.calendar.tm_mday = day;
  time.calendar.tm_hour = hour;
  time.calendar.tm_min = minute;
  time.calendar.tm_sec = second;
  time.microsecond = microsecond;
  return time;
}

// 09:05:04 and 123999 µs: the seconds stamp reads 090504, and the milliseconds stamp adds _123,
// cut rather than rounded to 124.
const LocalTime kNoon = at(2026, 3, 7, 9, 5, 4, 123999);

TEST(UniqueName, SplitsTheExtensionAndStampsTheTime) {
  struct Case {
    const char* path;
    const char* seconds;
    const char* milliseconds;
  };
  // Only the last path component counts, after "/", "\" or a "C:" drive prefix. The extension is
  // the part after its last dot and goes after the stamp. Names that begin with a dot (".png",
  // "..png") get no extension, and "x." keeps its bare dot. Each of the nine reserved characters
  // becomes one underscore, while spaces and non-ASCII letters pass through.
  const Case cases[] = {
      {"/home/ayşe/tatil.png", "tatil_20260307_090504.png", "tatil_20260307_090504_123.png"},
      {"notlar", "notlar_20260307_090504", "notlar_20260307_090504_123"},
      {"a.b.jpg", "a.b_20260307_090504.jpg", "a.b_20260307_090504_123.jpg"},
      {".png", ".png_20260307_090504", ".png_20260307_090504_123"},
      {"..png", "..png_20260307_090504", "..png_20260307_090504_123"},
      {"x.", "x_20260307_090504.", "x_20260307_090504_123."},
      {"C:\\Users\\Ali\\foto.JPEG", "foto_20260307_090504.JPEG", "foto_20260307_090504_123.JPEG"},
      {"C:resim.gif", "resim_20260307_090504.gif", "resim_20260307_090504_123.gif"},
      {"dir/a<b>:c\"d|e?f*g.png", "a_b__c_d_e_f_g_20260307_090504.png",
       "a_b__c_d_e_f_g_20260307_090504_123.png"},
      {"boşluk ve Türkçe ğ.webp", "boşluk ve Türkçe ğ_20260307_090504.webp",
       "boşluk ve Türkçe ğ_20260307_090504_123.webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(unique_name(c.path, kNoon, StampPrecision::seconds), c.seconds);
    EXPECT_EQ(unique_name(c.path, kNoon, StampPrecision::milliseconds), c.milliseconds);
  }
}

// Microseconds are divided down with the remainder dropped: 999999 gives 999 without carrying into
// the next second, 1999 gives 001, and 999 gives 000.
TEST(UniqueName, MillisecondsAreCutNotRounded) {
  EXPECT_EQ(name_stamp(at(2026, 12, 31, 23, 59, 59, 999999), StampPrecision::milliseconds),
            "20261231_235959_999");
  EXPECT_EQ(name_stamp(at(2026, 1, 1, 0, 0, 0, 1999), StampPrecision::milliseconds),
            "20260101_000000_001");
  EXPECT_EQ(name_stamp(at(2026, 1, 1, 0, 0, 0, 999), StampPrecision::milliseconds),
            "20260101_000000_000");
}

// Two files of one name within one stamp: the second and later get a number, and a name is
// never handed out twice, not even one that a number made.
TEST(RunNames, HandsOutEachNameOnce) {
  RunNames names;
  const std::vector<std::pair<std::string, std::string>> takes = {
      {"foto_20260307_090504.png", "foto_20260307_090504.png"},
      {"foto_20260307_090504.png", "foto_20260307_090504_2.png"},
      {"foto_20260307_090504.png", "foto_20260307_090504_3.png"},
      {"foto_20260307_090504_2.png", "foto_20260307_090504_2_2.png"},
      {"a.b_20260307_090504.jpg", "a.b_20260307_090504.jpg"},
      {"a.b_20260307_090504.jpg", "a.b_20260307_090504_2.jpg"},
      {".png_20260307_090504", ".png_20260307_090504"},
      {".png_20260307_090504", ".png_20260307_090504_2"},
      {"notlar_20260307_090504", "notlar_20260307_090504"},
      {"notlar_20260307_090504", "notlar_20260307_090504_2"},
  };
  // A repeat gets "_2", "_3" before the extension. Because "foto_..._2.png" was already handed out
  // as a numbered name, asking for it gives "_2_2".
  for (const auto& [asked, given] : takes) EXPECT_EQ(names.take(asked), given) << asked;
}

// The fraction is left out only when microsecond is 0. Otherwise it always has six digits, so 5 µs
// is written as .000005, and the hour is on a 24-hour clock.
TEST(IsoTimestamp, LeavesOutAZeroFraction) {
  EXPECT_EQ(iso_timestamp(at(2026, 3, 7, 9, 5, 4, 0)), "2026-03-07T09:05:04");
  EXPECT_EQ(iso_timestamp(at(2026, 3, 7, 21, 5, 4, 5)), "2026-03-07T21:05:04.000005");
  EXPECT_EQ(iso_timestamp(kNoon), "2026-03-07T09:05:04.123999");
}

// The replacement is one for one, so the length never changes. Tab, a control byte, brackets,
// quotes, "%" and non-ASCII bytes are all kept.
TEST(SanitizeFilename, ReplacesExactlyNineCharactersOneForOne) {
  EXPECT_EQ(_sanitize_filename("<>:\"/\\|?*"), "_________");
  const std::string kept = "a b.ç\t\x01[{$;}]'%&";
  EXPECT_EQ(_sanitize_filename(kept), kept);
}

TEST(FormFileName, EncodesWhatTheFormEncodesAndKeepsTheRest) {
  // Only LF, CR and the double quote are percent-encoded, as %0A, %0D and %22.
  EXPECT_EQ(form_file_name("a\nb\r\"c.png"), "a%0Ab%0D%22c.png");
  // Backslash, bytes that are not valid UTF-8, emoji and a 200-character tail all come back
  // unchanged, so no length limit is applied here.
  const std::string kept = "[exec ls] {$x}; `id` 'q' \\ \xFF\xFE 🖼️ " + std::string(200, 'x');
  EXPECT_EQ(form_file_name(kept), kept);
}

// How each character of a server's file name reaches the link.
TEST(Link, EncodesTheServersNameAsAnIriPathSegment) {
  struct Case {
    std::string name;
    const char* segment;
  };
  // Space, the listed ASCII delimiters, C0 controls and DEL become %XX in upper-case hex. "%"
  // itself is encoded, so "a%20b" becomes "a%2520b" and is not read as a space. U+0080 to U+009F
  // are encoded byte by byte, while U+00A0, letters and emoji stay raw. Sub-delimiters, ":", "@"
  // and "/" are kept, and an empty name gives an empty segment.
  const Case cases[] = {
      {"kış günü ş_20261214_101010.jpg", "kış%20günü%20ş_20261214_101010.jpg"},
      {"ağaç 📷 ÇĞİÖŞÜ ığüşöç.png", "ağaç%20📷%20ÇĞİÖŞÜ%20ığüşöç.png"},
      {"\"#%<>?[\\]^`{|}", "%22%23%25%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D"},
      {"a%20b.png", "a%2520b.png"},
      {std::string("\0\x01\t\n\r\x1F\x7F", 7), "%00%01%09%0A%0D%1F%7F"},
      {"\u0080x\u009Fy\u00A0z", "%C2%80x%C2%9Fy\u00A0z"},
      {"!$&'()*+,;=:@-._~/", "!$&'()*+,;=:@-._~/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(iri_path_segment(c.name), c.segment);
    // make_link here is base, then path, then segment, joined with nothing in between.
    EXPECT_EQ(make_link("https://h.test", "/uploads/", c.name), std::string("https://h.test/uploads/") + c.segment);
  }
  // The configured pieces are joined as they are.
  EXPECT_EQ(make_link("https://h.test/", "/up loads/", "x"), "https://h.test//up loads/x");
}

TEST(LocalCopyPath, NeverLeavesTheUploadsFolder) {
  const std::filesystem::path dir = platform::path_from_utf8("/data/yüklenenler");
  const std::filesystem::path source = platform::path_from_utf8("/home/u/kaynak şeğer 📸.jpg");
  struct Case {
    std::string_view server_name;
    const char* expected;
  };
  // For a name with a real last component, the copy takes that component after "/", "\" or a drive
  // prefix. When that component is empty, ".", "..", or starts at a NUL, the source file's own
  // name is used instead.
  const Case cases[] = {
      // What the system would open is cut at the NUL: the folder itself, or its parent.
      {std::string_view("\0x.jpg", 6), "kaynak şeğer 📸.jpg"}, {std::string_view("..\0x", 4), "kaynak şeğer 📸.jpg"},
      {"x.jpg", "x.jpg"},         {"../x.jpg", "x.jpg"},       {"sub/x.jpg", "x.jpg"},
      {"C:x.jpg", "x.jpg"},       {"a\\b\\x.jpg", "x.jpg"},    {"/etc/passwd", "passwd"},
      {"..", "kaynak şeğer 📸.jpg"},  {".", "kaynak şeğer 📸.jpg"},  {"", "kaynak şeğer 📸.jpg"},
      {"dir/", "kaynak şeğer 📸.jpg"}, {"../..", "kaynak şeğer 📸.jpg"}, {"ad soyad ğ 🖼️.png", "ad soyad ğ 🖼️.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server_name);
    const std::filesystem::path copy = local_copy_path(dir, c.server_name, source);
    // Requiring the parent to equal dir exactly shows that no server name can place the copy in a
    // subfolder or above it.
    EXPECT_EQ(copy.parent_path(), dir);
    EXPECT_EQ(platform::utf8_of(copy.filename()), c.expected);
  }
}

// Each case is cut to 255 bytes keeping both ends; a cut never splits a character.
TEST(ShortenedName, KeepsTheStartAndTheStampAndExtensionWithinTheLimit) {
  // The stamp and extension are 24 bytes, all of which must survive the cut.
  const std::string stamp = "_20260101_120000_123.jpg";
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"ASCII", std::string(300, 'a') + stamp},
      {"two-byte letters", "ğ" + std::string(300, 'x') + "ş" + stamp},
      {"emoji at both cuts", [] {
         std::string name;
         // 80 four-byte emoji make 320 bytes, and the tail of nine more emoji, "ş" and ".png" adds
         // 42.
         for (int i = 0; i < 80; ++i) name += "📸";
         return name + "😺😺😺😺😺😺😺😺😺ş.png";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shorter = shortened_name(c.name);
    EXPECT_LE(shorter.size(), 255u);
    EXPECT_GE(shorter.size(), 250u);
    // "…" is three bytes in UTF-8, which is why the tail starts at join + 3.
    const std::size_t join = shorter.find("…");
    ASSERT_NE(join, std::string::npos);
    EXPECT_TRUE(c.name.starts_with(shorter.substr(0, join)));
    EXPECT_TRUE(c.name.ends_with(shorter.substr(join + 3)));
    // At least 36 bytes of the original end are kept after the ellipsis.
    EXPECT_GE(shorter.size() - join - 3, 36u);
    // A round trip through a filesystem path only returns the same text when the bytes are valid
    // UTF-8.
    EXPECT_EQ(platform::utf8_of(platform::path_from_utf8(shorter)), shorter);
    for (const std::size_t cut : {join, join + 3}) {
      ASSERT_LT(cut, shorter.size());
      // A byte of the form 10xxxxxx continues a character, so neither cut may land on one.
      EXPECT_NE(static_cast<unsigned char>(shorter[cut]) & 0xC0, 0x80) << cut;
    }
  }
  EXPECT_TRUE(shortened_name(std::string(300, 'a') + stamp).ends_with(stamp));
  const std::string fits(255, 'b');
  // A name of exactly 255 bytes is already within the limit and is returned as it is.
  EXPECT_EQ(shortened_name(fits), fits);
}

}  // namespace
}  // namespace lumastra
