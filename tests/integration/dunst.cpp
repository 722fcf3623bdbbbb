/*
 * Runs a dunst daemon with its own configuration in a fresh temporary directory, which is removed
 * on destruction, and reads notifications back. ready polls the notification server over D-Bus
 * until its object answers. history closes any open toasts, then parses dunstctl's JSON history,
 * and toast_titled and wait_for_toast search that history by summary.
 */
#include "dunst.hpp"

#include <stdlib.h>

#include <fstream>
#include <sdbus-c++/sdbus-c++.h>

using nlohmann::json;

// Asks the bus daemon whether any connection owns `name`, on a new session-bus connection for each
// call.
bool name_has_owner(const std::string& name) {
  auto connection = sdbus::createSessionBusConnection();
  auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  bool owned = false;
  bus->callMethod("NameHasOwner")
      .onInterface("org.freedesktop.DBus")
      .withArguments(name)
      .storeResultsTo(owned);
  return owned;
}

// The text a markup string shows: tags dropped, the entities we use decoded.
std::string shown_text(const std::string& markup) {
  std::string text;
  // A '<' skips to just past the next '>'; otherwise one of the three entities is decoded, or else
  // one byte is copied. Example: "a &amp; <b>b</b>" gives "a & b".
  for (std::size_t i = 0; i < markup.size();) {
    if (markup[i] == '<') {
      i = markup.find('>', i) + 1;
      continue;
    }
    bool decoded = false;
    for (const auto& [entity, character] :
         {std::pair{"&lt;", '<'}, std::pair{"&gt;", '>'}, std::pair{"&amp;", '&'}}) {
      if (markup.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
        text += character;
        i += std::char_traits<char>::length(entity);
        decoded = true;
        break;
      }
    }
    if (!decoded) text += markup[i++];
  }
  return text;
}

namespace {

std::filesystem::path make_dir() {
  // mkdtemp fills in the XXXXXX in place, which is why the string is mutable.
  std::string pattern = (std::filesystem::temp_directory_path() / "lumastra-dunst.XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  // The history keeps 20 toasts unless told: a test that reads back more would lose the first.
  std::ofstream(std::filesystem::path(pattern) / "dunstrc")
      << "[global]\n    markup = full\n    format = \"%s\\n%b\"\n    history_length = 200\n";
  return pattern;
}

}  // namespace

// dir_ is declared before process_, so dunstrc exists before dunst starts.
Dunst::Dunst() : dir_(make_dir()), process_({"dunst", "-config", (dir_ / "dunstrc").string()}) {}

// The directory is removed in the body, before process_ and the other members are destroyed.
Dunst::~Dunst() { std::filesystem::remove_all(dir_); }

namespace {

// The daemon's object answers, not only its bus name: a name can be owned before the object
// behind it is made.
bool server_answers() {
  try {
    auto connection = sdbus::createSessionBusConnection();
    auto server = sdbus::createProxy(*connection, notification_service, "/org/freedesktop/Notifications");
    std::string name, vendor, version, protocol_version;
    // A failing call throws sdbus::Error; the reply's four strings are discarded, since only the
    // answer matters.
    server->callMethod("GetServerInformation")
        .onInterface("org.freedesktop.Notifications")
        .storeResultsTo(name, vendor, version, protocol_version);
    return true;
  } catch (const sdbus::Error&) {
    return false;
  }
}

}  // namespace

bool Dunst::ready() const { return eventually(server_answers); }

std::vector<json> Dunst::history() const {
  // Closing all open toasts first moves them into the history that is read next.
  run_command({"dunstctl", "close-all"});
  const auto listed = run_command({"dunstctl", "history"});
  if (listed.exit_code != 0) return {};
  const auto reply = json::parse(listed.output);
  // The first element of "data" holds the list of entries.
  return reply.at("data").at(0).get<std::vector<json>>();
}

std::optional<json> Dunst::toast_titled(const std::string& title) const {
  for (const auto& toast : history()) {
    if (toast.at("summary").at("data") == title) return toast;
  }
  return std::nullopt;
}

std::optional<json> wait_for_toast(const Dunst& dunst, const std::string& title) {
  std::optional<json> toast;
  // The assignment inside the condition keeps each poll's result; it stays nullopt if the toast
  // never appears.
  eventually([&] { return (toast = dunst.toast_titled(title)).has_value(); });
  return toast;
}
