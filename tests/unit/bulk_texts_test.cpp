/*
 * Checks the Turkish texts shown after a bulk upload: the summary, the local-copy warning, the two
 * count lines and the fallback list of links. Each expectation is a whole string, so a change in
 * wording, order, blank lines or the "... ve N ... daha" tails shows up. The helpers build
 * numbered items, so a cut-off list shows exactly which entries were kept.
 */
#include "ui/bulk_texts.hpp"

#include <gtest/gtest.h>

namespace lumastra {
namespace {

// Gives prefix1 up to prefixN, counting from one; numbered("w", 3) gives w1, w2, w3, and a count
// of zero gives an empty list.
std::vector<std::string> numbered(const std::string& prefix, std::size_t count) {
  std::vector<std::string> items;
  for (std::size_t i = 1; i <= count; ++i) items.push_back(prefix + std::to_string(i));
  return items;
}

// Links and failure texts told apart only by their trailing number.
std::vector<std::string> links(std::size_t count) { return numbered("https://h.test/uploads/r", count); }
std::vector<std::string> failures(std::size_t count) { return numbered("f", count); }

TEST(BulkSummaryText, ListsFiveFailuresAndThreeLinks) {
  struct Case {
    const char* name;
    std::size_t successes;
    std::vector<std::string> failures;
    std::vector<std::string> links;
    std::string text;
  };
  // The cases sit on both sides of the caps. Five failures print all five with no tail, and seven
  // print f1 to f5 then "... ve 2 hata daha". Three links print all three, and five print three
  // then "... ve 2 link daha". With no links, the "Başarılı yüklemeler" section is left out
  // entirely.
  const Case cases[] = {
      {"all failed", 0, {"a.png: Sunucuya yükleme başarısız!", "klasör: Sunucuya yükleme başarısız!"}, {},
       "Başarılı: 0\nBaşarısız: 2\n\nHatalar:\n"
       "a.png: Sunucuya yükleme başarısız!\nklasör: Sunucuya yükleme başarısız!"},
      {"five failures, no tail", 0, failures(5), {},
       "Başarılı: 0\nBaşarısız: 5\n\nHatalar:\nf1\nf2\nf3\nf4\nf5"},
      {"seven failures", 0, failures(7), {},
       "Başarılı: 0\nBaşarısız: 7\n\nHatalar:\nf1\nf2\nf3\nf4\nf5\n... ve 2 hata daha"},
      {"five successes, one failure", 5, failures(1), links(5),
       "Başarılı: 5\nBaşarısız: 1\n\nHatalar:\nf1\n\nBaşarılı yüklemeler:\n"
       "1. https://h.test/uploads/r1\n2. https://h.test/uploads/r2\n3. https://h.test/uploads/r3\n"
       "... ve 2 link daha"},
      {"three successes, one failure", 3, failures(1), links(3),
       "Başarılı: 3\nBaşarısız: 1\n\nHatalar:\nf1\n\nBaşarılı yüklemeler:\n"
       "1. https://h.test/uploads/r1\n2. https://h.test/uploads/r2\n3. https://h.test/uploads/r3\n"},
      {"seven failures, four links", 4, failures(7), links(4),
       "Başarılı: 4\nBaşarısız: 7\n\nHatalar:\nf1\nf2\nf3\nf4\nf5\n... ve 2 hata daha\n\nBaşarılı yüklemeler:\n"
       "1. https://h.test/uploads/r1\n2. https://h.test/uploads/r2\n3. https://h.test/uploads/r3\n"
       "... ve 1 link daha"},
  };
  // Every case shares one EXPECT_EQ, so the trace names the case that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bulk_summary_text(c.successes, c.failures, c.links), c.text);
  }
}

// A fourth list holds files that were uploaded but whose local copy failed. Its section comes
// after the errors and before the links.
TEST(BulkSummaryText, ListsTheFilesWhoseLocalCopyFailedBesideTheirLinks) {
  EXPECT_EQ(bulk_summary_text(2, failures(1), links(2), {"a.png: disk dolu"}),
            "Başarılı: 2\nBaşarısız: 1\n\nHatalar:\nf1\n\n"
            "Yüklendi, yerel kopyası kaydedilemedi:\na.png: disk dolu\n\nBaşarılı yüklemeler:\n"
            "1. https://h.test/uploads/r1\n2. https://h.test/uploads/r2\n");
  // The success count comes from the first argument, not from the links, so 7 is printed with no
  // links section. The local-copy list is capped at five: seven entries give w1 to w5 and then
  // "... ve 2 dosya daha".
  EXPECT_EQ(bulk_summary_text(7, failures(1), {}, numbered("w", 7)),
            "Başarılı: 7\nBaşarısız: 1\n\nHatalar:\nf1\n\n"
            "Yüklendi, yerel kopyası kaydedilemedi:\nw1\nw2\nw3\nw4\nw5\n... ve 2 dosya daha");
}

// One heading line, then at most five entries. Six entries give w1 to w5 and "... ve 1 dosya
// daha".
TEST(CopyWarningsText, ListsFiveFilesThenTheRestsCount) {
  EXPECT_EQ(copy_warnings_text({"a.png: disk dolu"}),
            "Tüm resimler yüklendi, linkler hazır; ancak bazı yerel kopyalar kaydedilemedi:\na.png: disk dolu");
  EXPECT_EQ(copy_warnings_text(numbered("w", 6)),
            "Tüm resimler yüklendi, linkler hazır; ancak bazı yerel kopyalar kaydedilemedi:\n"
            "w1\nw2\nw3\nw4\nw5\n... ve 1 dosya daha");
}

// The progress line counts files handled so far and allows zero. The final line counts successes
// out of the total.
TEST(BulkCountTexts, CountHandledFilesThenSuccesses) {
  EXPECT_EQ(progress_count_text(0, 5), "0 / 5 resim yüklendi");
  EXPECT_EQ(progress_count_text(2, 5), "2 / 5 resim yüklendi");
  EXPECT_EQ(final_count_text(4, 5), "4 / 5 resim başarıyla yüklendi");
  EXPECT_EQ(final_count_text(0, 1), "0 / 1 resim başarıyla yüklendi");
}

// Only the first five links are shown, with no tail line: seven links list r1 to r5 and nothing
// for the other two.
TEST(BulkResultsFallbackText, ShowsTheCountAndTheFirstFiveLinks) {
  EXPECT_EQ(bulk_results_fallback_text(1, links(1)),
            "1 resim başarıyla yüklendi!\n\nLinkler:\nhttps://h.test/uploads/r1");
  EXPECT_EQ(bulk_results_fallback_text(7, links(7)),
            "7 resim başarıyla yüklendi!\n\nLinkler:\n"
            "https://h.test/uploads/r1\nhttps://h.test/uploads/r2\nhttps://h.test/uploads/r3\n"
            "https://h.test/uploads/r4\nhttps://h.test/uploads/r5");
}

}  // namespace
}  // namespace lumastra
