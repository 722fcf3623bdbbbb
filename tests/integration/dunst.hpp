#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"

// A real notification daemon on the test session's bus, for the tests that read toasts back.
inline const std::string notification_service = "org.freedesktop.Notifications";

bool name_has_owner(const std::string& name);

// The text a markup string shows: tags dropped, the entities we use decoded.
std::string shown_text(const std::string& markup);

// dunst on the test session's bus, with body markup on (the reason bodies are escaped) and a
// plain "title, line break, body" layout.
class Dunst {
 public:
  Dunst();
  ~Dunst();

  bool ready() const;
  // The toasts dunst closed or that expired; open ones are closed first so that they count.
  std::vector<nlohmann::json> history() const;
  std::optional<nlohmann::json> toast_titled(const std::string& title) const;

 private:
  std::filesystem::path dir_;
  ChildProcess process_;
};

std::optional<nlohmann::json> wait_for_toast(const Dunst& dunst, const std::string& title);
