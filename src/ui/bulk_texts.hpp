#pragma once

#include <string>
#include <vector>

namespace lumastra {

// "2 / 5 resim yüklendi": before the file with index `handled` of `total`.
std::string progress_count_text(std::size_t handled, std::size_t total);
// "4 / 5 resim başarıyla yüklendi": after the last file.
std::string final_count_text(std::size_t successes, std::size_t total);
// The summary box of a run in which some files failed: the counts, the first five failure
// lines, the first five files whose upload went through but whose local copy could not be
// made, and the first three links.
std::string bulk_summary_text(std::size_t successes, const std::vector<std::string>& failures,
                              const std::vector<std::string>& links,
                              const std::vector<std::string>& copy_warnings = {});
// Links one per line, with no line break after the last: what "Tüm Linkleri Kopyala" copies.
std::string links_text(const std::vector<std::string>& links);
// The warning after the bulk results window when every file went up but some local copies
// could not be made: the first five of those files.
std::string copy_warnings_text(const std::vector<std::string>& copy_warnings);
// The box that stands in for the bulk results window when it cannot be built.
std::string bulk_results_fallback_text(std::size_t count, const std::vector<std::string>& links);

}  // namespace lumastra
