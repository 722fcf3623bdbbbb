/*
 * Formats the texts of a bulk upload: the progress and final counts, the summary of a run with
 * failures, the clipboard text of all links, the local-copy warning, and the fallback box. Long
 * lists are capped. Failures and copy warnings show five lines plus a "... ve N" tail. The summary
 * shows three links plus a tail, and the fallback shows five links with no tail.
 */
#include "ui/bulk_texts.hpp"

#include <algorithm>

namespace lumastra {

namespace {

// The first five lines, then how many more there are.
std::string first_five(const std::vector<std::string>& lines, const char* more) {
  std::string text;
  // Seven lines give the first five joined by line breaks, then "\n... ve 2" followed by `more`.
  // Five or fewer lines get no tail, and an empty list gives an empty string.
  for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 5); ++i)
    text += (i > 0 ? "\n" : "") + lines[i];
  if (lines.size() > 5) text += "\n... ve " + std::to_string(lines.size() - 5) + more;
  return text;
}

}  // namespace

std::string progress_count_text(std::size_t handled, std::size_t total) {
  return std::to_string(handled) + " / " + std::to_string(total) + " resim yüklendi";
}

std::string final_count_text(std::size_t successes, std::size_t total) {
  return std::to_string(successes) + " / " + std::to_string(total) + " resim başarıyla yüklendi";
}

std::string bulk_summary_text(std::size_t successes, const std::vector<std::string>& failures,
                              const std::vector<std::string>& links,
                              const std::vector<std::string>& copy_warnings) {
  std::string text = "Başarılı: " + std::to_string(successes) +
                     "\nBaşarısız: " + std::to_string(failures.size()) + "\n\nHatalar:\n";
  // With no failures the "Hatalar:" heading still appears, with nothing under it.
  text += first_five(failures, " hata daha");
  if (!copy_warnings.empty())
    text += "\n\nYüklendi, yerel kopyası kaydedilemedi:\n" + first_five(copy_warnings, " dosya daha");
  if (!links.empty()) {
    text += "\n\nBaşarılı yüklemeler:\n";
    // Each link line ends in a line break, so the tail follows it directly: four links give three
    // numbered lines and then "... ve 1 link daha".
    for (std::size_t i = 0; i < std::min<std::size_t>(links.size(), 3); ++i)
      text += std::to_string(i + 1) + ". " + links[i] + "\n";
    if (links.size() > 3) text += "... ve " + std::to_string(links.size() - 3) + " link daha";
  }
  return text;
}

std::string links_text(const std::vector<std::string>& links) {
  std::string text;
  // A separator is added only once `text` holds something, so the result never ends in a line
  // break.
  for (const std::string& link : links) text += (text.empty() ? "" : "\n") + link;
  return text;
}

std::string copy_warnings_text(const std::vector<std::string>& copy_warnings) {
  return "Tüm resimler yüklendi, linkler hazır; ancak bazı yerel kopyalar kaydedilemedi:\n" +
         first_five(copy_warnings, " dosya daha");
}

std::string bulk_results_fallback_text(std::size_t count, const std::vector<std::string>& links) {
  std::string text = std::to_string(count) + " resim başarıyla yüklendi!\n\nLinkler:\n";
  // Unlike the summary, this shows up to five links and says nothing of any beyond them.
  for (std::size_t i = 0; i < std::min<std::size_t>(links.size(), 5); ++i)
    text += (i > 0 ? "\n" : "") + links[i];
  return text;
}

}  // namespace lumastra
