#pragma once

#include <filesystem>
#include <string>

// A file's whole content, byte for byte; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
