#pragma once

#include <cstdio>
#include <string>

namespace lumastra {

// "Dosya boyutu çok büyük! Maksimum: 10.0 MB" for a limit in bytes.
inline std::string too_large_text(double limit_bytes) {
  char megabytes[64];
  std::snprintf(megabytes, sizeof megabytes, "%.1f", limit_bytes / 1048576.0);
  return std::string("Dosya boyutu çok büyük! Maksimum: ") + megabytes + " MB";
}

}  // namespace lumastra
