#pragma once

#include <clocale>
#include <string>

// Puts the Turkish locale's character rules (LC_CTYPE) in force for the process while the
// object lives, as a Turkish desktop session gives them to the program: dotted and dotless i
// case differently there ("i" upper-cases to "İ", "I" lower-cases to "ı"). Make it before the
// code under test starts its libraries and before any other thread runs. scripts/setup
// generates the locale; available() says whether it could be used.
class TurkishLocale {
 public:
  TurkishLocale() : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    available_ = std::setlocale(LC_CTYPE, kName) != nullptr;
  }
  ~TurkishLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  bool available() const { return available_; }

 private:
  // The Windows C library knows locales by their language and country names.
#ifdef _WIN32
  static constexpr const char* kName = "Turkish_Turkey.1254";
#else
  static constexpr const char* kName = "tr_TR.UTF-8";
#endif
  std::string previous_;
  bool available_ = false;
};
