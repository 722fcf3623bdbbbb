#pragma once

// The working folder of a program run by a bench: its configuration for a host, and its output.

#include <filesystem>
#include <string>

namespace bench {

// A korvelle_config.json of the default settings for the host at `base_url`.
void write_config(const std::filesystem::path& dir, const std::string& base_url);
// Waits until the program's output file holds `text`; throws after 30 s.
void wait_for_output(const std::filesystem::path& output, const std::string& text);

}  // namespace bench
