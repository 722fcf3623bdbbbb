#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumastra::platform {

// The per-user folder whose entries the desktop starts when the user logs in. Throws when it
// cannot be worked out.
std::filesystem::path user_startup_folder();

// Makes `folder` and the folders above it that are missing (a new account has no per-user
// startup folder yet), private to the user where the system has such rights. Throws when one
// of them cannot be made.
void make_startup_folder(const std::filesystem::path& folder);

// The per-user and then the all-users startup folder, whether or not they exist. Throws when
// one of them cannot be worked out.
std::vector<std::filesystem::path> startup_folders();

// Whether an entry of a startup folder is, by its name, of a kind that starts a program.
bool is_startup_entry_name(const std::string& name);

// The files of the per-user startup folder that switching auto-start off removes, in this
// order; the last is the one that switching it on writes.
std::vector<std::string> login_start_file_names();

// The content of that file, which starts the program at `executable` in its own folder and
// marks the start as one made at login.
std::string login_entry_text(const std::filesystem::path& executable);

// Whether `file`, links followed, is the running program's own executable file. Throws when
// either cannot be examined.
bool is_this_program(const std::filesystem::path& file);

// How the user's texts name the login start on this platform, in Turkish.
struct LoginStartWords {
  std::string at_login;        // "when the session opens", as an adverbial
  std::string startup_folder;  // "to the startup folder", in the dative
};
const LoginStartWords& login_start_words();

}  // namespace lumastra::platform
