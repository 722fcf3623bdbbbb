// The windows go on answering while uploads go up a slow link: the window manager's pings are
// answered within 500 ms all through, and the progress shows where the user looks.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dunst.hpp"
#include "hosted_app_test.hpp"
#include "image/png.hpp"
#include "platform/capture/linux/x11_screen_capture.hpp"
#include "responsiveness_probe.hpp"
#include "tk_dialogs.hpp"

namespace {

namespace fs = std::filesystem;
using lumastra::tk::Widget;
using namespace std::chrono_literals;

// About 256 KB/s: a 6 MB picture takes some 24 s to go up.
constexpr std::uint64_t kSlowRate = 256 * 1024;
constexpr auto kLongestAnswer = 500ms;
const char* const kFooterLabel = ".main_container.footer_frame.footer_content.footer_label";

std::uint64_t window_id(const Widget& widget) { return std::stoull(widget.winfo("id"), nullptr, 0); }

std::optional<Widget> toplevel_titled(const lumastra::tk::Interp& interp, const std::string& title) {
  for (const Widget& child : interp.root().children())
    if (child.winfo("class") == "Lumastra" && child.run({"wm", "title", child}) == title) return child;
  return std::nullopt;
}

class ResponsiveUploadTest : public HostedAppTest {
 protected:
  // Noise, which no compression shrinks.
  static lumastra::image::Rgba noise(int width, int height) {
    lumastra::image::Rgba image = lumastra::image::blank(width, height, {0, 0, 0});
    std::mt19937 random(static_cast<unsigned>(width * height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
    return image;
  }

  fs::path png_file(const std::string& name, const lumastra::image::Rgba& picture) {
    const std::vector<std::uint8_t> png = lumastra::image::encode_png(picture);
    const fs::path path = work_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return path;
  }

  // A PNG of noise about `bytes` long.
  fs::path noisy_picture(const std::string& name, std::size_t bytes) {
    const int width = 1000;
    return png_file(name, noise(width, static_cast<int>(bytes / (3 * width)) + 1));
  }

  // A 24-megapixel PNG about `bytes` long, noise at its top and one colour below: its preview
  // decodes every row, which takes the image library the better part of a second.
  fs::path large_picture(const std::string& name, std::size_t bytes) {
    const int width = 6000;
    const lumastra::image::Rgba top = noise(width, static_cast<int>(bytes / (3 * width)) + 1);
    lumastra::image::Rgba picture = lumastra::image::blank(width, 4000, {40, 90, 160});
    std::copy(top.pixels.begin(), top.pixels.end(), picture.pixels.begin());
    return png_file(name, picture);
  }

  void wait_for_main_window(lumastra::ModernImageUploader& app) {
    ASSERT_TRUE(serve_until([&] { return app.root().root().winfo("viewable") == "1"; }));
  }

  std::size_t local_copies(const lumastra::ModernImageUploader& app) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(app.upload_dir()), fs::directory_iterator()));
  }
};

// Through the upload's end and the result window's opening: the window shows at once, its
// preview's box keeps its size, and the picture fills it when a thread has made it.
TEST_F(ResponsiveUploadTest, ASingleUploadLeavesTheMainWindowAnsweringAndShowsItsProgressInTheFooter) {
  auto& app = start_with_host();
  wait_for_main_window(app);
  const fs::path picture = large_picture("buyuk_resim.png", 6'000'000);
  host_->set_behaviour({{"mode", "normal"}, {"read_rate", kSlowRate}});
  const Widget footer(app.root(), kFooterLabel);
  lumastra::test::TkDialogAnswerer answerer;
  answerer.answer_file_dialog({picture.string()});

  app.uploads().browse_and_upload();
  ResponsivenessProbe probe(window_id(app.root().root()), window_id(footer));
  std::optional<Widget> result;
  ASSERT_TRUE(serve_until([&] {
    result = toplevel_titled(app.root(), "✅ Resim Yüklendi");
    return result && result->winfo("viewable") == "1";
  }, 120s));
  const Widget box = result->child("main_frame").child("preview_frame");
  ASSERT_TRUE(serve_until([&] { return box.winfo("viewable") == "1"; }));
  const int box_height = box.winfo_int("height");
  ASSERT_TRUE(serve_until_uploads_end());
  const ResponsivenessProbe::Findings seen = probe.stop();

  EXPECT_GE(seen.pings, 50u);
  EXPECT_LE(seen.longest_wait, kLongestAnswer);
  EXPECT_GE(seen.changes, 3u);
  EXPECT_TRUE(answerer.message_boxes().empty());
  const std::string image = box.child("image_label").cget("-image");
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(box.run({"image", "width", image}), "200");
  EXPECT_EQ(box.run({"image", "height", image}), "133");
  serve(100ms);
  EXPECT_EQ(box.winfo_int("height"), box_height);
  EXPECT_EQ(local_copies(app), 1u);
  EXPECT_EQ(footer.cget("-text"), "Korvelle Ekran Yakalama");
}

TEST_F(ResponsiveUploadTest, ABulkRunLeavesItsProgressWindowAnsweringAndMovesTheBarWithinEachFile) {
  auto& app = start_with_host();
  wait_for_main_window(app);
  std::vector<std::string> files;
  for (const char* name : {"bir.png", "iki.png", "uc.png"}) files.push_back(noisy_picture(name, 2'000'000).string());
  host_->set_behaviour({{"mode", "normal"}, {"read_rate", kSlowRate}});
  lumastra::test::TkDialogAnswerer answerer;
  answerer.answer_file_dialog(files);

  app.uploads().bulk_upload();
  const std::optional<Widget> progress = toplevel_titled(app.root(), "📁 Toplu Yükleme");
  ASSERT_TRUE(progress);
  const Widget bar = progress->child("progress_frame").child("progress_bar");
  ASSERT_TRUE(serve_until([&] { return progress->winfo("viewable") == "1"; }));
  ResponsivenessProbe probe(window_id(*progress), window_id(bar));
  ASSERT_TRUE(serve_until_uploads_end(120s));
  const ResponsivenessProbe::Findings seen = probe.stop();

  EXPECT_GE(seen.pings, 50u);
  EXPECT_LE(seen.longest_wait, kLongestAnswer);
  // Moving only between files, the bar would show four places at most.
  EXPECT_GE(seen.changes, 8u);
  EXPECT_TRUE(toplevel_titled(app.root(), "✅ Toplu Yükleme Tamamlandı"));
  EXPECT_EQ(local_copies(app), 3u);
}

TEST_F(ResponsiveUploadTest, TheTrayCaptureLeavesTheMainWindowAnsweringAndShowsItsProgress) {
  Dunst dunst;
  ASSERT_TRUE(dunst.ready());
  auto& app = start_with_host(capture_facilities());
  wait_for_main_window(app);
  // A picture of noise on screen makes the capture a few megabytes, as a photo on screen does.
  const lumastra::image::Rgba shown = noise(1200, 800);
  const Widget picture = app.root().root().toplevel("noise");
  picture.label("image", {{"-image", lumastra::tk::RgbaPixels{shown.width, shown.height, shown.pixels}}}).pack();
  picture.run({"wm", "geometry", picture, "+0+0"});
  ASSERT_TRUE(serve_until([&] { return picture.winfo("viewable") == "1"; }));
  app.root().update();
  host_->set_behaviour({{"mode", "normal"}, {"read_rate", kSlowRate}});
  const Widget footer(app.root(), kFooterLabel);

  app.captures().take_screenshot();
  ResponsivenessProbe probe(window_id(app.root().root()), window_id(footer));
  ASSERT_TRUE(serve_until_uploads_end(120s));
  const ResponsivenessProbe::Findings seen = probe.stop();

  EXPECT_LE(seen.longest_wait, kLongestAnswer);
  EXPECT_GE(seen.changes, 3u);
  EXPECT_TRUE(wait_for_toast(dunst, "✅ Ekran görüntüsü yüklendi!"));
  EXPECT_GT(host_->requests().back()["file"]["size"].get<std::size_t>(), 2'000'000u);
  EXPECT_EQ(footer.cget("-text"), "Korvelle Ekran Yakalama");
}

// The exchange waits for its idle limit; the window answers meanwhile, and the box comes then.
TEST_F(ResponsiveUploadTest, AHostThatNeverAnswersLeavesTheWindowAnsweringUntilTheErrorBox) {
  lumastra::AppOptions options = quick_options();
  options.upload.idle_timeout = 4s;
  auto& app = start_with_host(desktop_facilities(), nlohmann::json::object(), options);
  wait_for_main_window(app);
  const fs::path picture = noisy_picture("resim.png", 100'000);
  host_->set_behaviour({{"mode", "hang"}});
  lumastra::test::TkDialogAnswerer answerer;

  app.uploads().upload_image(picture);
  ResponsivenessProbe probe(window_id(app.root().root()), window_id(Widget(app.root(), kFooterLabel)));
  ASSERT_TRUE(serve_until([&] { return !answerer.message_boxes().empty(); }, 30s));
  const ResponsivenessProbe::Findings seen = probe.stop();

  EXPECT_GE(seen.pings, 30u);
  EXPECT_LE(seen.longest_wait, kLongestAnswer);
  EXPECT_EQ(answerer.message_boxes()[0].title, "Hata");
  EXPECT_EQ(answerer.message_boxes()[0].message,
            "Sunucuya yükleme başarısız!\nBağlantı durdu: bir süredir hiç veri gidip gelmedi.");
  EXPECT_EQ(local_copies(app), 0u);
}

}  // namespace
