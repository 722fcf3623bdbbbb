// The image layer's Windows half: WIC decoding and PNG writing, our Lanczos3, EXIF orientation.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "image/ico.hpp"
#include "image/open.hpp"
#include "image/orientation.hpp"
#include "image/png.hpp"

namespace fs = std::filesystem;
using namespace lumastra::image;

namespace {

// The UTF-8 bytes go in as char8_t, so the path is built from UTF-8 and not from the narrow code
// page.
fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

class WicImage : public ::testing::Test {
 protected:
  // The process id and test name give each test its own folder, and TearDown ignores errors so
  // cleanup failures cannot fail a test.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumastra-image-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The file is written through encode_png, so a later load_rgba tests the encoder and the decoder
  // together.
  fs::path png_of(const std::string& name, const Rgba& image) {
    const fs::path path = dir_ / utf8_path(name);
    const std::vector<std::uint8_t> bytes = encode_png(image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir_;
};

Color pixel_at(const Rgba& image, int x, int y) {
  // Pixels are stored row by row, four bytes each in R, G, B, A order, so pixel (x, y) starts at
  // (y × width + x) × 4.
  const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Four flat quadrants, each of its own colour and opacity.
Rgba quadrants(int width, int height) {
  Rgba image = blank(width, height, {255, 0, 0, 255});
  // fill_rect's end coordinates are inclusive. For 6×4 this makes the right half of the top rows
  // (x 3 to 5, y 0 to 1) green at alpha 128. The bottom-right quadrant is white at alpha 0.
  fill_rect(image, width / 2, 0, width - 1, height / 2 - 1, {0, 255, 0, 128});
  fill_rect(image, 0, height / 2, width / 2 - 1, height - 1, {0, 0, 255, 255});
  fill_rect(image, width / 2, height / 2, width - 1, height - 1, {255, 255, 255, 0});
  return image;
}

}  // namespace

TEST_F(WicImage, PngRoundTripsPixelExactThroughANameWithTurkishLettersAndEmoji) {
  const Rgba image = quadrants(6, 4);
  // Equality covers every byte, including the half and zero alphas, across a non-ASCII file name.
  EXPECT_EQ(load_rgba(png_of("şeğer 📸.png", image)), image);
}

TEST_F(WicImage, ScreenshotPngDropsAlphaAndKeepsColour) {
  Rgba image = quadrants(8, 8);
  // Every alpha is set to 255 first, since the screenshot PNG keeps no alpha and would otherwise
  // not compare equal.
  for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += 4) image.pixels[alpha] = 255;
  const fs::path path = dir_ / "screenshot_20250101_120000.png";
  write_screenshot_png(path, image);
  EXPECT_EQ(load_rgba(path), image);
  // No ".part" file is left beside the finished screenshot.
  EXPECT_FALSE(fs::exists(dir_ / "screenshot_20250101_120000.png.part"));
}

TEST_F(WicImage, PreviewFitsTheBoxKeepingTheAspectRatioAndNeverEnlarges) {
  struct Case {
    int width, height, box_width, box_height, expected_width, expected_height;
  };
  // For 100×400 in a 200×150 box the scale is 150/400 = 0.375, and 100 × 0.375 = 37.5 gives 38.
  // 50×40 already fits and stays 50×40, because a preview is never enlarged.
  for (const Case& c : {Case{400, 300, 200, 150, 200, 150}, Case{400, 100, 200, 150, 200, 50},
                        Case{100, 400, 200, 150, 38, 150}, Case{50, 40, 200, 150, 50, 40}}) {
    const Rgba preview =
        thumbnail_file(png_of("p.png", quadrants(c.width, c.height)), c.box_width, c.box_height);
    EXPECT_EQ(preview.width, c.expected_width) << c.width << "x" << c.height;
    EXPECT_EQ(preview.height, c.expected_height) << c.width << "x" << c.height;
  }
}

TEST_F(WicImage, ShrinkingKeepsQuadrantsInPlaceAndTransparentPixelsLendNoColour) {
  // The transparent quadrant is white: none of it may bleed into its neighbours.
  const Rgba small = thumbnail_pixels(quadrants(400, 400), 40, 40);
  ASSERT_EQ(small.width, 40);
  const Color red = pixel_at(small, 5, 5);
  const Color green = pixel_at(small, 35, 5);
  const Color blue = pixel_at(small, 5, 35);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.b, 0);
  EXPECT_EQ(green.g, 255);
  EXPECT_NEAR(green.a, 128, 1);
  EXPECT_EQ(blue.b, 255);
  EXPECT_EQ(pixel_at(small, 35, 35).a, 0);
  // Next to the transparent quadrant colour stays pure.
  EXPECT_EQ(pixel_at(small, 19, 30).r, 0);
  EXPECT_EQ(pixel_at(small, 30, 19).r, 0);
}

TEST_F(WicImage, ResizeExactAndIcoTakeTheAskedSizes) {
  const fs::path source = png_of("logo.png", quadrants(100, 60));
  // resize_exact ignores the 100:60 aspect and gives exactly 32×32.
  const Rgba squeezed = resize_exact(source, 32, 32);
  EXPECT_EQ(squeezed.width, 32);
  EXPECT_EQ(squeezed.height, 32);
  const fs::path ico = dir_ / "icon.ico";
  save_ico(source, ico, {16, 48, 32});
  // The sizes were listed as 16, 48, 32, and loading the .ico gives the 48-pixel image.
  const Rgba largest = load_rgba(ico);
  EXPECT_EQ(largest.width, 48);
  EXPECT_EQ(largest.height, 48);
}

TEST_F(WicImage, UnreadableFilesThrowNamingTheFile) {
  const fs::path text = dir_ / "not-a-picture.png";
  std::ofstream(text) << "hello";
  // A text file named .png and a file that does not exist must both throw runtime_error with the
  // file name in the message.
  for (const fs::path& path : {text, dir_ / "missing.jpg"}) {
    try {
      load_rgba(path);
      ADD_FAILURE() << path.string();
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find(path.filename().string()), std::string::npos)
          << failure.what();
    }
  }
}

// 2x2 pixels A B / C D, read back in the upright order each EXIF orientation asks for.
TEST(Orientation, EachTagTurnsTheImageUpright) {
  Rgba image = blank(2, 2, {});
  const auto mark = [](Rgba& target, int x, int y, std::uint8_t id) {
    fill_rect(target, x, y, x, y, {id, 0, 0, 255});
  };
  // The letter codes are stored in the red channel, so reading red back spells out the pixel
  // order.
  mark(image, 0, 0, 'A');
  mark(image, 1, 0, 'B');
  mark(image, 0, 1, 'C');
  mark(image, 1, 1, 'D');
  // Tag 3 turns the image 180°, giving DCBA, and tag 6 turns it 90° clockwise, giving CADB. Tag 0
  // is not a real orientation, and the image comes back unchanged.
  const std::pair<int, std::string> cases[] = {{1, "ABCD"}, {2, "BADC"}, {3, "DCBA"},
                                               {4, "CDAB"}, {5, "ACBD"}, {6, "CADB"},
                                               {7, "DBCA"}, {8, "BDAC"}, {0, "ABCD"}};
  for (const auto& [tag, expected] : cases) {
    const Rgba upright = oriented(image, tag);
    std::string order;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) order.push_back(static_cast<char>(pixel_at(upright, x, y).r));
    EXPECT_EQ(order, expected) << "orientation " << tag;
  }
}
