#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "desktop.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "test_image_host.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::image::Rgba;

const char* const kMainTitle = "Korvelle Uploader";

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Every file below `top` (not folders), relative to it.
std::set<std::string> files_below(const fs::path& top) {
  std::set<std::string> files;
  if (!fs::exists(top)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(top))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), top).string());
  return files;
}

// The value of a key of the desktop entry, as written.
std::string entry_value(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 2;
  return entry.substr(start, entry.find('\n', start) - start);
}

// The process whose executable is `exe`, once there is one.
std::optional<pid_t> process_running(const fs::path& exe) {
  std::optional<pid_t> found;
  eventually([&] {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code error;
      if (fs::read_symlink(entry.path() / "exe", error) == exe) found = std::stoi(name);
    }
    return found.has_value();
  });
  return found;
}

// Whether `image` shows `part` with its top-left corner somewhere, each channel within 3 levels.
bool shows(const Rgba& image, const Rgba& part) {
  const auto at = [](const Rgba& picture, int x, int y) {
    return &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
  };
  const auto matches = [&](int left, int top) {
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x)
        for (int channel = 0; channel < 3; ++channel)
          if (std::abs(at(image, left + x, top + y)[channel] - at(part, x, y)[channel]) > 3)
            return false;
    return true;
  };
  for (int top = 0; top + part.height <= image.height; ++top)
    for (int left = 0; left + part.width <= image.width; ++left)
      if (matches(left, top)) return true;
  return false;
}

// The header logo as the main window draws it: the logo at 32 x 32 over the header's white.
Rgba header_logo(const fs::path& logo_file) {
  Rgba logo = lumastra::image::resize_exact(logo_file, 32, 32);
  for (std::size_t i = 0; i < logo.pixels.size(); i += 4) {
    const int alpha = logo.pixels[i + 3];
    for (std::size_t c = i; c < i + 3; ++c)
      logo.pixels[c] =
          static_cast<std::uint8_t>((logo.pixels[c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
  return logo;
}

// The smallest box of pixels of that colour within the rows of `band`.
std::optional<desktop::Box> find_colour_in_rows(const Rgba& image, unsigned rgb,
                                                const desktop::Box& band) {
  Rgba rows{image.width, band.bottom - band.top + 1, {}};
  const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(band.top) * image.width * 4;
  rows.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(rows.height) * image.width * 4);
  auto box = desktop::find_colour(rows, rgb);
  if (box) {
    box->top += band.top;
    box->bottom += band.top;
  }
  return box;
}

// scripts/install run by a user with a fresh home (its name holds a blank, as some do), on the
// test desktop. It installs from this build tree (--from-build): the script's one step left out
// is building the release preset, which would take most of the run on the test machine and
// builds the same sources with other flags. The programs started from the menu become children
// of this process when their launcher leaves, so they are ended by PID.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    base_ = fs::temp_directory_path() / ("lumastra-install-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    home_ = base_ / "home dir";
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
  }

  void TearDown() override {
    for (const pid_t pid : started_) end_process(pid);
    fs::remove_all(base_);
  }

  // Runs scripts/install with `arguments`; its output holds its errors too.
  static CommandResult script(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"bash", "-c", "exec \"$0\" \"$@\" 2>&1",
                                        LUMASTRA_INSTALL_SCRIPT};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_command(command, std::chrono::minutes(3));
  }

  static CommandResult install(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--from-build", LUMASTRA_BUILD_DIR});
    return script(arguments);
  }

  // Starts the menu entry "lumastra" the way a GTK desktop does and returns the program's PID.
  std::optional<pid_t> start_from_menu(const fs::path& folder) {
    ChildProcess launcher({"gtk-launch", "lumastra"});
    EXPECT_EQ(launcher.wait_for_exit(std::chrono::seconds(20)), 0);
    const auto pid = process_running(folder / "lumastra");
    if (pid) started_.push_back(*pid);
    return pid;
  }

  void end(pid_t pid) {
    end_process(pid);
    std::erase(started_, pid);
  }

  fs::path data() const { return home_ / ".local/share"; }
  fs::path folder() const { return data() / "lumastra"; }

  fs::path base_;
  fs::path home_;
  std::vector<pid_t> started_;
};

TEST_F(InstallTest, TheMenuEntryStartsTheProgramInItsFolderWhereItsUploadsLand) {
  TestImageHost host;
  ::setenv("SSL_CERT_FILE", host.ca_file().c_str(), 1);
  const CommandResult installed = install();
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  EXPECT_EQ(files_below(folder()),
            (std::set<std::string>{"lumastra", "lumastra-upload", "liblumastra_image_vips.so",
                                   "korvelle_config.json", "icon.ico", "logo.png",
                                   "install_manifest.txt"}));

  // The user points the installed configuration at their host.
  auto config = nlohmann::ordered_json::parse(read_text(folder() / "korvelle_config.json"));
  config["server_url"] = host.base_url();
  config["upload_endpoint"] = host.upload_endpoint();
  write_text(folder() / "korvelle_config.json", config.dump(2));

  const auto pid = start_from_menu(folder());
  ASSERT_TRUE(pid);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd"), folder());
  const auto window = desktop::wait_for_window(kMainTitle);
  ASSERT_TRUE(window);
  desktop::move_pointer_away();
  const Rgba logo = header_logo(folder() / "logo.png");
  Rgba shot;
  EXPECT_TRUE(eventually([&] {
    shot = desktop::screenshot(*window);
    return shows(shot, logo);
  }));

  // "📤 Tek Resim": the blue button in the row of the green "📁 Toplu" one.
  const auto bulk_button = desktop::find_colour(shot, 0x4caf50);
  ASSERT_TRUE(bulk_button);
  const auto upload_button = find_colour_in_rows(shot, 0x2196f3, *bulk_button);
  ASSERT_TRUE(upload_button);
  const fs::path picture = base_ / "picture.png";
  const auto png = lumastra::image::encode_png(lumastra::image::blank(64, 48, {30, 120, 220}));
  write_text(picture, std::string(png.begin(), png.end()));
  // The host takes the body slowly, so that the exchange's helper can be seen while it works.
  host.set_behaviour({{"mode", "normal"}, {"read_rate", 100}});
  desktop::click(*window, upload_button->centre_x(), upload_button->centre_y());
  const auto dialog = desktop::wait_for_window("Resim dosyası seçin");
  ASSERT_TRUE(dialog);
  run_command({"xdotool", "windowactivate", "--sync", dialog->id});
  run_command({"xdotool", "type", "--delay", "5", picture.string()});
  desktop::key(*dialog, "Return");
  // The exchange with the host runs in the installed helper, not in the build tree's.
  EXPECT_TRUE(eventually([&] {
    return std::ranges::any_of(child_processes(*pid), [&](pid_t helper) {
      std::error_code error;
      return fs::read_symlink("/proc/" + std::to_string(helper) + "/exe", error) == folder() / "lumastra-upload";
    });
  }));
  ASSERT_TRUE(desktop::wait_for_window("✅ Resim Yüklendi", 60));

  // The local copy follows the result window.
  std::set<std::string> uploads;
  EXPECT_TRUE(eventually([&] {
    uploads = files_below(folder() / "uploads");
    return uploads.size() == 1 &&
           read_text(folder() / "uploads" / *uploads.begin()) == read_text(picture);
  }));
  ASSERT_EQ(uploads.size(), 1u);
  const std::string name = *uploads.begin();
  EXPECT_EQ(host.stored_file(name), read_text(picture));
  end(*pid);

  const CommandResult removed = script({"--uninstall"});
  ASSERT_EQ(removed.exit_code, 0) << removed.output;
  EXPECT_EQ(files_below(home_),
            (std::set<std::string>{".local/share/lumastra/korvelle_config.json",
                                   ".local/share/lumastra/upload_history.json",
                                   ".local/share/lumastra/uploads/" + name}));
  EXPECT_NE(removed.output.find((folder() / "uploads").string()), std::string::npos)
      << removed.output;
  EXPECT_NE(removed.output.find((folder() / "korvelle_config.json").string()), std::string::npos);
}

TEST_F(InstallTest, TheEntryTheIconsAndTheMetadataPassTheDesktopsChecks) {
  const CommandResult installed = install();
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  const fs::path entry_file = data() / "applications/lumastra.desktop";
  const CommandResult entry_check = run_command({"desktop-file-validate", entry_file.string()});
  EXPECT_EQ(entry_check.exit_code, 0) << entry_check.output;
  // The one hint left: the two main categories asked for put it in two menu sections.
  EXPECT_EQ(entry_check.output.find("error"), std::string::npos) << entry_check.output;
  EXPECT_EQ(entry_check.output.find("warning"), std::string::npos) << entry_check.output;

  const fs::path metainfo = data() / "metainfo/io.lumastra.Lumastra.metainfo.xml";
  const CommandResult metainfo_check =
      run_command({"appstreamcli", "validate", "--no-net", metainfo.string()});
  EXPECT_EQ(metainfo_check.exit_code, 0) << metainfo_check.output;
  EXPECT_NE(
      read_text(metainfo).find("<launchable type=\"desktop-id\">lumastra.desktop</launchable>"),
      std::string::npos);

  const std::string entry = read_text(entry_file);
  const std::string icon = entry_value(entry, "Icon");
  ASSERT_EQ(icon, "io.lumastra.Lumastra");
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    const Rgba image = lumastra::image::load_rgba(data() / "icons/hicolor" / dimensions /
                                                  "apps" / (icon + ".png"));
    EXPECT_EQ(image.width, size);
    EXPECT_EQ(image.height, size);
  }
  EXPECT_EQ(entry_value(entry, "Categories"), "Graphics;Utility;");
}

TEST_F(InstallTest, AReinstallKeepsTheUsersFilesAndTakesAwayWhatIsStale) {
  ASSERT_EQ(install().exit_code, 0);
  const std::string config = R"({"server_url": "https://resim.example", "auto_copy_link": false})";
  const std::string settings = R"({"auto_startup": true})";
  write_text(folder() / "korvelle_config.json", config);
  write_text(folder() / "desktop_config.json", settings);
  fs::create_directories(folder() / "uploads");
  write_text(folder() / "uploads/eski.png", "a picture");
  fs::remove(folder() / "logo.png");
  // A file an earlier version installed and this one no longer does.
  write_text(folder() / "liblumastra_old.so", "old");
  std::ofstream(folder() / "install_manifest.txt", std::ios::app)
      << "\n" << (folder() / "liblumastra_old.so").string() << "\n";

  const CommandResult again = install();
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(read_text(folder() / "korvelle_config.json"), config);
  EXPECT_EQ(read_text(folder() / "desktop_config.json"), settings);
  EXPECT_EQ(read_text(folder() / "uploads/eski.png"), "a picture");
  EXPECT_TRUE(fs::exists(folder() / "logo.png"));
  EXPECT_FALSE(fs::exists(folder() / "liblumastra_old.so"));
}

TEST_F(InstallTest, UninstallingAnUnusedInstallLeavesOnlyTheConfiguration) {
  ASSERT_EQ(install().exit_code, 0);
  const CommandResult removed = script({"--uninstall"});
  ASSERT_EQ(removed.exit_code, 0) << removed.output;
  EXPECT_EQ(files_below(home_),
            std::set<std::string>{".local/share/lumastra/korvelle_config.json"});
  EXPECT_FALSE(fs::exists(data() / "icons"));
  EXPECT_FALSE(fs::exists(data() / "applications"));

  const CommandResult again = script({"--uninstall"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.output.find("no installation in " + folder().string()), std::string::npos)
      << again.output;
}

// The login start entry as the program's settings write it for the copy in `folder`: the
// desktop entry's string value doubles each backslash.
std::string login_entry_for(const fs::path& folder) {
  std::string path;
  for (const char c : folder.string()) path += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "[Desktop Entry]\nType=Application\nName=Lumastra\nExec=\"" + (folder / "lumastra").string() +
         "\" --startup\nPath=" + path + "\nTerminal=false\n";
}

// The entry that starts the uninstalled copy at login goes with it, and the user is told; an
// entry that starts another copy stays.
TEST_F(InstallTest, UninstallingRemovesTheLoginStartEntryOfThisCopyOnly) {
  const fs::path entry = home_ / ".config/autostart/Lumastra.desktop";
  const fs::path other = base_ / "other \\copy";
  for (const fs::path& copy : {folder(), other}) {
    SCOPED_TRACE(copy);
    ASSERT_EQ(install({copy.string()}).exit_code, 0);
    fs::create_directories(entry.parent_path());
    write_text(entry, login_entry_for(copy));
    const CommandResult removed = script({"--uninstall", copy.string()});
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    EXPECT_NE(removed.output.find("Its login start entry is removed: " + entry.string()), std::string::npos)
        << removed.output;
    EXPECT_FALSE(fs::exists(entry));
  }

  ASSERT_EQ(install().exit_code, 0);
  write_text(entry, login_entry_for(other));
  const CommandResult removed = script({"--uninstall"});
  ASSERT_EQ(removed.exit_code, 0) << removed.output;
  EXPECT_EQ(read_text(entry), login_entry_for(other));
  EXPECT_EQ(removed.output.find("login start entry"), std::string::npos) << removed.output;
}

TEST_F(InstallTest, AFolderOfItsOwnStartsFromTheMenuWhateverItsNameHolds) {
  const fs::path folder = base_ / "Resim & $HOME 'a' \"b\" `c` \\d";
  const CommandResult installed = install({folder.string()});
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  const auto pid = start_from_menu(folder);
  ASSERT_TRUE(pid);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd"), folder);
  EXPECT_TRUE(desktop::wait_for_window(kMainTitle));
  end(*pid);
  EXPECT_EQ(script({"--uninstall", folder.string()}).exit_code, 0);
  EXPECT_EQ(files_below(folder), std::set<std::string>{"korvelle_config.json"});

  // Names that a launcher or the install's own list cannot carry: refused before anything is
  // put down.
  for (const char* name : {"yüzde %100", "a;b", "satır\nsonu"}) {
    SCOPED_TRACE(name);
    const CommandResult refused = install({(base_ / name).string()});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("cannot install where a name holds"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(base_ / name));
  }
  EXPECT_EQ(files_below(home_), std::set<std::string>{});
}

}  // namespace
