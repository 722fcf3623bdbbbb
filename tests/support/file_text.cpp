/*
 * Reads a file whole in binary mode, so line endings stay unchanged.
 */
#include "file_text.hpp"

#include <fstream>
#include <iterator>

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
