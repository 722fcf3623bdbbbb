/*
 * Tests the image module against fixtures made in a fresh temporary directory for each test by the
 * program's own PNG encoder, ImageMagick's convert and identify, and the vips command. Pictures
 * are built in memory as Rgba values (four bytes a pixel, rows packed) with blank and fill_rect.
 * They are then written or converted to a format, opened with load_rgba, thumbnail_file,
 * resize_exact or thumbnail_pixels, and compared pixel by pixel within a tolerance. Quadrant,
 * noise, screen-like and striped generators make flips, crops, channel swaps and joins between
 * encoder strips visible. Further tests cover ICO writing, screenshot PNGs, refusing unreadable or
 * oversized files with the file named in the error, the Turkish locale, and errors raised from two
 * threads at once.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/rgba.hpp"
#include "child_process.hpp"
#include "image/ico.hpp"
#include "image/open.hpp"
#include "image/png.hpp"
#include "turkish_locale.hpp"
#include "uniform_gif.hpp"

namespace lumastra::image {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlue{0, 120, 212, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kYellow{255, 220, 0, 255};

// Runs a program (no shell) to its end and returns its standard output; throws unless it exits
// with 0. Under a Turkish locale ImageMagick's tools fail on every format whose name holds an
// "i" (ICO, GIF...), so they make and inspect the fixtures under C.UTF-8.
std::string run(std::vector<std::string> argv) {
  // Prepending env and LC_ALL shifts the tool's own name to argv[2], which the error message uses.
  argv.insert(argv.begin(), {"env", "LC_ALL=C.UTF-8"});
  CommandResult result = run_command(argv);
  // Throwing makes a missing tool or a failed conversion stop the test instead of leaving a
  // fixture absent.
  if (result.exit_code != 0) throw std::runtime_error(argv[2] + " failed on " + argv.back());
  return std::move(result.output);
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file through stream iterators; a file that cannot be opened gives an empty
  // vector.
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

Color pixel(const Rgba& image, int x, int y) {
  // The byte offset is (y * width + x) * 4, with the size_t cast keeping the product out of int.
  // In a 4-wide image, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(Color actual, Color expected, int tolerance) {
  // Channels are compared one by one against a tolerance. The unary + in the message prints the
  // uint8_t values as numbers, not characters.
  const int channels[4][2] = {{actual.r, expected.r},
                              {actual.g, expected.g},
                              {actual.b, expected.b},
                              {actual.a, expected.a}};
  for (const auto& channel : channels) {
    if (std::abs(channel[0] - channel[1]) > tolerance) {
      return ::testing::AssertionFailure()
             << "got (" << +actual.r << "," << +actual.g << "," << +actual.b << "," << +actual.a
             << "), want (" << +expected.r << "," << +expected.g << "," << +expected.b << ","
             << +expected.a << ") within " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

// Uses integer halves: a 200x67 preview is read at (100, 33).
Color middle(const Rgba& image) { return pixel(image, image.width / 2, image.height / 2); }

// A picture whose four quadrants differ, so that a flip, a crop or a channel swap shows.
Rgba quadrants(int width, int height) {
  // Red top left, green top right, blue bottom left, yellow bottom right. fill_rect takes
  // inclusive corners, so width - 1 is the last column and height / 2 - 1 the last row of the top
  // half.
  Rgba image = blank(width, height, kRed);
  fill_rect(image, width / 2, 0, width - 1, height / 2 - 1, kGreen);
  fill_rect(image, 0, height / 2, width / 2 - 1, height - 1, kBlue);
  fill_rect(image, width / 2, height / 2, width - 1, height - 1, kYellow);
  return image;
}

// Every pixel different, alpha included.
Rgba noise(int width, int height) {
  Rgba image = blank(width, height, kWhite);
  // The fixed seed gives the same bytes on every run, so a failing size can be reproduced.
  std::uint32_t state = 12345;
  for (auto& byte : image.pixels) {
    state = state * 1664525u + 1013904223u;
    // Only the top eight bits of each state become a byte, and alpha bytes take them too.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

// What a screen shows: flat fields, a smooth gradient and a grainy band, so that rows take
// different filters and every strip of the encoder has rows of each kind.
Rgba screen_like(int width, int height) {
  Rgba image = quadrants(width, height);
  const Rgba grain = noise(width, height);
  const auto row_bytes = static_cast<std::size_t>(width) * 4;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    for (std::size_t at = y * row_bytes; at < (y + 1) * row_bytes; ++at) {
      // In each 40-row period, rows 0 to 9 become a gradient along the row that also shifts with
      // y. Rows 10 to 29 keep the flat quadrants, and rows 30 to 39 mix half the colour with an
      // eighth of the noise. For example, byte 70 of row 5 gets 70 / 7 + 5 = 15.
      if (y % 40 < 10) image.pixels[at] = static_cast<std::uint8_t>(at % row_bytes / 7 + y);
      if (y % 40 >= 30) image.pixels[at] = static_cast<std::uint8_t>(image.pixels[at] / 2 + grain.pixels[at] / 8);
    }
  }
  return image;
}

// Stripes of `stripe` rows, grain and flat fields in turn: the encoder deflates grainy bands and
// flat ones with different coders, and every order of the two has to join into one stream.
Rgba striped(int width, int height, int stripe) {
  Rgba image = quadrants(width, height);
  const Rgba grain = noise(width, height);
  const auto row_bytes = static_cast<std::size_t>(width) * 4;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    // Stripe number y / stripe; even stripes are copied from the noise and odd ones keep the
    // quadrants. With stripe 64 and height 200, rows 0 to 63 and 128 to 191 are grainy, and rows
    // 64 to 127 and 192 to 199 are flat.
    if (y / static_cast<std::size_t>(stripe) % 2 == 0)
      std::copy_n(grain.pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes), row_bytes,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes));
  }
  return image;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumastra-image-XXXXXX").string();
    // mkdtemp fills in the X's and creates the directory, so the name is unique even between
    // parallel test processes. ASSERT in SetUp stops the test when that fails.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name) const { return dir_ / name; }

  fs::path png_of(const std::string& name, const Rgba& image) const {
    // Uses the program's own encoder, so every other fixture starts from exactly known pixels.
    write_bytes(file(name), encode_png(image));
    return file(name);
  }

  // ImageMagick turns a PNG fixture into another format, chosen by the extension of `name`.
  fs::path converted(const fs::path& source, const std::string& name,
                     const std::vector<std::string>& options = {}) const {
    // The options come before the output name, where convert applies them to the written file, for
    // example an ICO's entry sizes.
    std::vector<std::string> argv{"convert", source.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file(name).string());
    run(argv);
    return file(name);
  }

  // Builds a fixture from a recipe alone, such as a size and an xc: colour, with no source file.
  fs::path made(const std::string& name, const std::vector<std::string>& recipe) const {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), recipe.begin(), recipe.end());
    argv.push_back(file(name).string());
    run(argv);
    return file(name);
  }

 private:
  fs::path dir_;
};

TEST_F(ImageTest, PreviewFitsTheBoxKeepingTheAspectRatioAndNeverEnlarges) {
  struct Case {
    int width, height, want_width, want_height;
  };
  // The scale is the smaller of 200 / width and 150 / height, never above 1. For example, 600x200
  // scales by 1/3 to 200x66.7, rounded to 67. The 1000x3 sliver would be 0.6 rows high but keeps
  // one.
  const Case cases[] = {
      {600, 200, 200, 67},   // wide: 200 across, height in proportion
      {300, 900, 50, 150},   // tall
      {120, 90, 120, 90},    // smaller than the box: its own size
      {200, 150, 200, 150},  // exactly the box
      {400, 400, 150, 150},  // square
      {1000, 3, 200, 1},     // a sliver keeps one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Rgba source = blank(c.width, c.height, kBlue);
    const Rgba from_file = thumbnail_file(png_of("source.png", source), 200, 150);
    const Rgba from_memory = thumbnail_pixels(source, 200, 150);
    // The file route and the in-memory route must give the same size and colour.
    for (const Rgba* preview : {&from_file, &from_memory}) {
      EXPECT_EQ(preview->width, c.want_width);
      EXPECT_EQ(preview->height, c.want_height);
      EXPECT_EQ(preview->pixels.size(), static_cast<std::size_t>(c.want_width) * c.want_height * 4);
      EXPECT_TRUE(near(middle(*preview), kBlue, 1));
    }
  }
}

TEST_F(ImageTest, PreviewKeepsThePictureInPlace) {
  const Rgba source = quadrants(400, 300);
  const Rgba from_file = thumbnail_file(png_of("quadrants.png", source), 200, 150);
  const Rgba from_memory = thumbnail_pixels(source, 200, 150);
  for (const Rgba* preview : {&from_file, &from_memory}) {
    ASSERT_EQ(preview->width, 200);
    ASSERT_EQ(preview->height, 150);
    // Each sample sits in the middle of a quadrant of the 200x150 preview, away from the seams
    // where resampling blends neighbours.
    EXPECT_TRUE(near(pixel(*preview, 40, 30), kRed, 2));
    EXPECT_TRUE(near(pixel(*preview, 160, 30), kGreen, 2));
    EXPECT_TRUE(near(pixel(*preview, 40, 120), kBlue, 2));
    EXPECT_TRUE(near(pixel(*preview, 160, 120), kYellow, 2));
  }
}

TEST_F(ImageTest, TransparentPixelsLendNoColourWhenShrinking) {
  // Invisible red beside opaque green: averaged without regard to alpha, red bleeds into the edge.
  Rgba source = blank(400, 100, Color{255, 0, 0, 0});
  fill_rect(source, 200, 0, 399, 99, kGreen);
  const Rgba from_file = thumbnail_file(png_of("half.png", source), 100, 100);
  const Rgba from_memory = thumbnail_pixels(source, 100, 100);
  for (const Rgba* preview : {&from_file, &from_memory}) {
    ASSERT_EQ(preview->width, 100);
    for (int x = 0; x < preview->width; ++x) {
      const Color seen = pixel(*preview, x, 12);
      // Only pixels with some cover are checked: a half-transparent edge pixel must still take its
      // colour from green alone.
      if (seen.a > 8) {
        EXPECT_LT(seen.r, 16) << "x " << x << " alpha " << +seen.a;
      }
    }
    // Deep in the invisible half, alpha stays 0; at x 90 the green half is solid.
    EXPECT_EQ(pixel(*preview, 10, 12).a, 0);
    EXPECT_TRUE(near(pixel(*preview, 90, 12), kGreen, 1));
  }
}

TEST_F(ImageTest, OpensEveryFormatOfTheFileDialog) {
  const Color colour{30, 144, 255, 255};
  const fs::path source = png_of("source.png", blank(240, 80, colour));
  // A 240x80 picture previews at 200x67. The tolerance of 6 allows for the lossy formats.
  for (const std::string extension : {"png", "jpg", "gif", "bmp", "webp", "ico"}) {
    SCOPED_TRACE(extension);
    const fs::path path = extension == "png" ? source : converted(source, "picture." + extension);
    const Rgba preview = thumbnail_file(path, 200, 150);
    EXPECT_EQ(preview.width, 200);
    EXPECT_EQ(preview.height, 67);
    EXPECT_TRUE(near(middle(preview), colour, 6));
    const Rgba whole = load_rgba(path);
    EXPECT_EQ(whole.width, 240);
    EXPECT_EQ(whole.height, 80);
    EXPECT_TRUE(near(middle(whole), colour, 6));
  }
}

// ctest runs each test in a process of its own: libvips and ImageMagick start here, under the
// Turkish rules, as they do in the program of a Turkish user.
TEST_F(ImageTest, IcoFilesOpenUnderTheTurkishLocale) {
  const fs::path logo = png_of("logo.png", quadrants(128, 128));
  // The entries are 16, 32 and 48, so the largest in this file is 48 wide.
  const fs::path classic = converted(logo, "klasik.ico", {"-define", "icon:auto-resize=16,32,48"});
  const TurkishLocale turkish;
  // Without tr_TR.UTF-8 on the system the test stops, rather than passing without the locale it is
  // meant to check.
  ASSERT_TRUE(turkish.available()) << "tr_TR.UTF-8 is missing: scripts/setup generates it";

  // save_ico's default sizes end at 64, so the file it writes opens at its 64-wide entry.
  save_ico(logo, file("temp_icon.ico"));
  const Rgba icon = load_rgba(file("temp_icon.ico"));
  EXPECT_EQ(icon.width, 64);
  EXPECT_TRUE(near(pixel(icon, 60, 60), kYellow, 4));
  for (const fs::path& ico : {file("temp_icon.ico"), classic}) {
    SCOPED_TRACE(ico.filename().string());
    const Rgba preview = thumbnail_file(ico, 200, 150);
    EXPECT_EQ(preview.width, ico == classic ? 48 : 64);
    // Pixel (4, 4) lies in the red top-left quadrant whatever the entry size, so a flipped or
    // channel-swapped decode shows up.
    EXPECT_TRUE(near(pixel(preview, 4, 4), kRed, 4));
  }
  // resize_exact must also open an ICO under this locale.
  EXPECT_EQ(resize_exact(classic, 20, 20).width, 20);
  // The thread has the Turkish rules back: the dotted capital I. The compiler folds a constant
  // argument by the "C" rules, so the letter comes from memory.
  const volatile wint_t small_i = L'i';
  EXPECT_EQ(std::towupper(small_i), 0x130u);
}

TEST_F(ImageTest, AnIcoOpensAtItsLargestEntry) {
  // The sizes are listed out of order, so the largest entry must be searched for, not simply taken
  // last.
  const fs::path ico = converted(png_of("source.png", quadrants(64, 64)), "multi.ico",
                                 {"-define", "icon:auto-resize=16,48,32"});
  const Rgba whole = load_rgba(ico);
  EXPECT_EQ(whole.width, 48);
  EXPECT_EQ(whole.height, 48);
  EXPECT_TRUE(near(pixel(whole, 40, 40), kYellow, 4));
  EXPECT_EQ(thumbnail_file(ico, 200, 150).width, 48);
}

// Its PNG entries of any shape, in this order.
Bytes ico_of(const std::vector<Rgba>& entries) {
  // A six-byte header with reserved 0, type 1 and the entry count, then a 16-byte directory entry
  // per picture, then the PNGs in the same order. Data starts after 6 + 16 * n bytes: with two
  // entries the first PNG starts at byte 38.
  Bytes out{0, 0, 1, 0, static_cast<std::uint8_t>(entries.size()), 0};
  // Appends value as four little-endian bytes.
  const auto put32 = [&out](std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  std::vector<Bytes> pngs;
  std::size_t offset = 6 + 16 * entries.size();
  for (const Rgba& entry : entries) {
    pngs.push_back(encode_png(entry));
    // Width and height take one byte each, followed by colour count 0, reserved 0, and planes 1
    // and 32 bits per pixel as little-endian pairs.
    out.insert(out.end(), {static_cast<std::uint8_t>(entry.width), static_cast<std::uint8_t>(entry.height), 0, 0, 1, 0, 32, 0});
    put32(pngs.back().size());
    put32(offset);
    offset += pngs.back().size();
  }
  for (const Bytes& png : pngs) out.insert(out.end(), png.begin(), png.end());
  return out;
}

// The program's own decoder opens a PNG entry (load_rgba), libvips every preview
// (thumbnail_file): both open the widest entry, the first of equally wide ones, even where
// another holds more pixels.
TEST_F(ImageTest, EveryPathOpensTheSameEntryOfAnIco) {
  struct Case {
    const char* name;
    std::vector<Rgba> entries;
    int width;
    int height;
  };
  // In the equal-width case, the first entry (32x16) must win even though the second (32x32) holds
  // twice the pixels.
  const Case cases[] = {
      {"wider first", {blank(48, 16, kRed), blank(32, 32, kBlue)}, 48, 16},
      {"wider last", {blank(32, 32, kBlue), blank(48, 16, kRed)}, 48, 16},
      {"equally wide", {blank(32, 16, kRed), blank(32, 32, kBlue)}, 32, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file("two.ico"), ico_of(c.entries));
    // Both routes must open the red entry, so a difference in which entry they choose shows.
    for (const Rgba& opened : {load_rgba(file("two.ico")), thumbnail_file(file("two.ico"), 200, 150)}) {
      EXPECT_EQ(opened.width, c.width);
      EXPECT_EQ(opened.height, c.height);
      EXPECT_TRUE(near(middle(opened), kRed, 4));
    }
  }
}

TEST_F(ImageTest, EveryPixelLayoutComesOutAsStraightRgba8) {
  struct Case {
    const char* name;
    std::vector<std::string> recipe;
    Color want;
    int tolerance;
  };
  // Grey sources must come back with the grey copied into r, g and b, and 16-bit depth reduced to
  // 8. The CMYK JPEG gets 24 per channel because its colour passes through a CMYK conversion and
  // lossy compression.
  const Case cases[] = {
      {"grey.png",
       {"-size", "40x30", "xc:gray(128)", "-type", "Grayscale", "-depth", "8"},
       {128, 128, 128, 255},
       1},
      {"grey_alpha.png",
       {"-size", "40x30", "xc:graya(128,0.5)", "-type", "GrayscaleAlpha"},
       {128, 128, 128, 128},
       1},
      {"deep.png",
       {"-size", "40x30", "xc:rgb(200,100,50)", "-depth", "16"},
       {200, 100, 50, 255},
       1},
      {"translucent.png", {"-size", "40x30", "xc:rgba(200,100,50,0.25)"}, {200, 100, 50, 64}, 1},
      {"palette.gif", {"-size", "40x30", "xc:rgb(200,100,50)"}, {200, 100, 50, 255}, 1},
      {"cmyk.jpg",
       {"-size", "40x30", "xc:rgb(200,100,50)", "-colorspace", "CMYK"},
       {200, 100, 50, 255},
       24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = made(c.name, c.recipe);
    const Rgba whole = load_rgba(path);
    const Rgba preview = thumbnail_file(path, 200, 150);
    for (const Rgba* image : {&whole, &preview}) {
      ASSERT_EQ(image->width, 40);
      ASSERT_EQ(image->pixels.size(), 40u * 30u * 4u);
      EXPECT_TRUE(near(middle(*image), c.want, c.tolerance));
    }
  }
}

TEST_F(ImageTest, UnreadableFilesThrowNamingTheFile) {
  // A plasma picture at high quality gives a JPEG whose second half still holds image data, so
  // cutting it in half cuts inside the image.
  const fs::path jpeg = made("whole.jpg", {"-size", "400x300", "plasma:", "-quality", "95"});
  const Bytes jpeg_bytes = read_bytes(jpeg);
  write_bytes(file("truncated.jpg"),
              Bytes(jpeg_bytes.begin(), jpeg_bytes.begin() + jpeg_bytes.size() / 2));
  const Bytes png_bytes = read_bytes(png_of("whole.png", noise(300, 200)));
  write_bytes(file("truncated.png"),
              Bytes(png_bytes.begin(), png_bytes.begin() + png_bytes.size() / 2));
  const Bytes ico_bytes =
      read_bytes(converted(file("whole.png"), "whole.ico", {"-define", "icon:auto-resize=16,32"}));
  // The ICO is cut to its first 200 bytes.
  write_bytes(file("damaged.ico"), Bytes(ico_bytes.begin(), ico_bytes.begin() + 200));
  std::ofstream(file("notes.txt")) << "not a picture\n";
  std::ofstream(file("empty.png")).flush();
  fs::create_directory(file("folder.png"));
  // 35 bytes that declare 65535x65535 pixels: decoded, that is 16 GiB of RGBA.
  write_bytes(file("huge.gif"), Bytes{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0,
                                      0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0, 0x02, 0x02, 0x44, 0x01, 0, 0x3B});
  ASSERT_EQ(fs::file_size(file("huge.gif")), 35u);
  // Opening either would wait for ever or read without end.
  ASSERT_EQ(::mkfifo(file("fifo.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", file("zero.png"));

  using Open = Rgba (*)(const fs::path&);
  const Open opens[] = {
      [](const fs::path& p) { return thumbnail_file(p, 200, 150); },
      [](const fs::path& p) { return resize_exact(p, 32, 32); },
      [](const fs::path& p) { return load_rgba(p); },
  };
  // "missing]" ends in a bracket and does not exist, so its error must still name it as a file.
  for (const char* name : {"truncated.jpg", "truncated.png", "damaged.ico", "notes.txt",
                           "empty.png", "missing.png", "folder.png", "missing]", "huge.gif",
                           "fifo.png", "zero.png"}) {
    for (const Open open : opens) {
      SCOPED_TRACE(name);
      try {
        open(file(name));
        ADD_FAILURE() << "opened";
      } catch (const std::runtime_error& error) {
        // The message must hold the file's name and fit on one line.
        EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
      }
    }
  }
}

// A GIF frame and a progressive JPEG are decoded at full size before they shrink: hundreds of
// megabytes for a 200x150 preview. Such a preview is refused from the header, naming the file;
// pictures within the budget, and those shrunk while decoding, still preview at any size.
TEST_F(ImageTest, APreviewIsRefusedWhenDecodingItWouldTakeMoreThanItsBudget) {
  std::ofstream(file("dev.gif"), std::ios::binary) << uniform_gif(10000, 10000);
  std::ofstream(file("orta.gif"), std::ios::binary) << uniform_gif(2000, 1000);
  // A small file for a very large picture, so the refusal has to come from the header rather than
  // from the file's size.
  ASSERT_LT(fs::file_size(file("dev.gif")), 100'000u);
  // 20 megapixels of colour: 60 MB of coefficients when progressive.
  for (const char* target : {"ilerleyen.jpg[interlace]", "düz.jpg"})
    ASSERT_EQ(run_command({"vips", "black", file(target).string(), "5000", "4000", "--bands", "3"}).exit_code, 0);
  struct Case {
    const char* name;
    bool refused;
  };
  // The two JPEGs differ only in interlacing, so a refusal must follow from how the file would
  // decode, not from its pixel count.
  const Case cases[] = {{"dev.gif", true}, {"ilerleyen.jpg", true}, {"orta.gif", false}, {"düz.jpg", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const Rgba preview = thumbnail_file(file(c.name), 200, 150);
      EXPECT_FALSE(c.refused);
      // Whichever side limits the scale reaches its bound, and the other stays within its own.
      EXPECT_TRUE((preview.width == 200 && preview.height <= 150) || (preview.height == 150 && preview.width <= 200))
          << preview.width << "x" << preview.height;
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(c.refused) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("more than 20 MB"), std::string::npos) << error.what();
    }
  }
  // 2000x1000 at 200 wide gives 100 high; the middle must keep the colour uniform_gif fills with.
  const Rgba wide = thumbnail_file(file("orta.gif"), 200, 150);
  EXPECT_EQ(wide.width, 200);
  EXPECT_EQ(wide.height, 100);
  EXPECT_TRUE(near(middle(wide), {32, 96, 160, 255}, 2));
}

TEST_F(ImageTest, AFileOpensByItsContentWhateverItsExtensionOrLink) {
  const Rgba source = quadrants(300, 100);
  // The PNG is renamed to .jpg and then linked as .gif, so both names must open by their bytes.
  fs::rename(png_of("x.png", source), file("really a png.jpg"));
  fs::create_symlink(file("really a png.jpg"), file("link.gif"));
  // Rgba equality compares every byte, so the content must decode without loss despite the name.
  EXPECT_EQ(load_rgba(file("really a png.jpg")), source);
  EXPECT_EQ(thumbnail_file(file("link.gif"), 200, 150).height, 67);
}

TEST_F(ImageTest, ANameEndingInABracketIsAFileName) {
  // libvips would take "[1]" as load options of a file "kopya".
  const Rgba source = quadrants(300, 100);
  const fs::path png = png_of("x.png", source);
  // Bracketed names in two formats, a BMP and a PNG, are each opened through one of the three
  // functions.
  fs::rename(converted(png, "x.bmp"), file("resim[2]"));
  fs::rename(png, file("kopya[1]"));
  EXPECT_EQ(load_rgba(file("kopya[1]")), source);
  EXPECT_EQ(thumbnail_file(file("kopya[1]"), 200, 150).height, 67);
  EXPECT_EQ(resize_exact(file("resim[2]"), 32, 32).width, 32);
}

TEST_F(ImageTest, ResizeExactSqueezesToTheAskedSize) {
  struct Case {
    int width, height, want_width, want_height;
  };
  // 300x100 and 100x300 are squeezed to 32x32 without keeping the aspect ratio; 16x16 to 64x64
  // enlarges.
  const Case cases[] = {{300, 100, 32, 32}, {100, 300, 32, 32}, {16, 16, 64, 64}, {40, 30, 16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Rgba resized =
        resize_exact(png_of("logo.png", quadrants(c.width, c.height)), c.want_width, c.want_height);
    ASSERT_EQ(resized.width, c.want_width);
    ASSERT_EQ(resized.height, c.want_height);
    EXPECT_EQ(resized.pixels.size(), static_cast<std::size_t>(c.want_width) * c.want_height * 4);
    // The corner samples sit one pixel in from the edges, where the quadrant colours are not
    // blended.
    EXPECT_TRUE(near(pixel(resized, 1, 1), kRed, 3));
    EXPECT_TRUE(near(pixel(resized, c.want_width - 2, c.want_height - 2), kYellow, 3));
  }
}

std::uint32_t le(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  // Reads width bytes from at as a little-endian number, highest byte first: the bytes 40 00 give
  // 64.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

TEST_F(ImageTest, IcoHoldsOnePngEntryPerSize) {
  const fs::path logo = png_of("logo.png", quadrants(256, 256));
  save_ico(logo, file("temp_icon.ico"));
  const Bytes ico = read_bytes(file("temp_icon.ico"));

  // At least the six-byte header and four 16-byte entries.
  ASSERT_GE(ico.size(), 6u + 4u * 16u);
  EXPECT_EQ(le(ico, 0, 2), 0u);  // reserved
  EXPECT_EQ(le(ico, 2, 2), 1u);  // icon
  ASSERT_EQ(le(ico, 4, 2), 4u);  // entries
  // The first PNG must start right after the directory, each following one right after the one
  // before, and the last must end at the end of the file.
  std::size_t expected_offset = 6 + 4 * 16;
  const int sizes[] = {16, 32, 48, 64};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(ico[entry], sizes[i]);
    EXPECT_EQ(ico[entry + 1], sizes[i]);
    EXPECT_EQ(le(ico, entry + 4, 2), 1u);   // planes
    EXPECT_EQ(le(ico, entry + 6, 2), 32u);  // bits per pixel
    const std::size_t length = le(ico, entry + 8, 4);
    const std::size_t offset = le(ico, entry + 12, 4);
    EXPECT_EQ(offset, expected_offset);
    ASSERT_LE(offset + length, ico.size());
    const Bytes png(ico.begin() + static_cast<std::ptrdiff_t>(offset),
                    ico.begin() + static_cast<std::ptrdiff_t>(offset + length));
    // Each entry is stored as PNG data, checked by the eight-byte PNG signature.
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    write_bytes(file("entry.png"), png);
    const Rgba image = load_rgba(file("entry.png"));
    EXPECT_EQ(image.width, sizes[i]);
    EXPECT_EQ(image.height, sizes[i]);
    EXPECT_TRUE(near(pixel(image, 0, 0), kRed, 2));
    EXPECT_TRUE(near(pixel(image, sizes[i] - 1, sizes[i] - 1), kYellow, 2));
    expected_offset = offset + length;
  }
  EXPECT_EQ(expected_offset, ico.size());

  // identify lists the entries in file order, so the sizes must be written smallest first.
  EXPECT_EQ(run({"identify", "-format", "%wx%h\n", file("temp_icon.ico").string()}),
            "16x16\n32x32\n48x48\n64x64\n");
  EXPECT_EQ(load_rgba(file("temp_icon.ico")).width, 64);
}

TEST_F(ImageTest, IcoReplacesTheEarlierFileOnlyWhenComplete) {
  const fs::path ico = file("temp_icon.ico");
  save_ico(png_of("logo.png", quadrants(256, 256)), ico, {16, 32, 48, 64});
  // The second save, from a 100x50 logo with sizes 256 and 24, must replace all four earlier
  // entries.
  save_ico(png_of("logo.png", quadrants(100, 50)), ico, {256, 24});
  const Bytes replaced = read_bytes(ico);
  EXPECT_EQ(le(replaced, 4, 2), 2u);
  EXPECT_EQ(replaced[6], 0);  // 256 is stored as 0
  EXPECT_EQ(replaced[6 + 16], 24);
  EXPECT_EQ(run({"identify", "-format", "%wx%h\n", ico.string()}), "256x256\n24x24\n");

  std::ofstream(file("logo.txt")) << "not a picture\n";
  EXPECT_THROW(save_ico(file("logo.txt"), ico), std::runtime_error);
  // A failed save from a file that is not a picture must leave the earlier ICO byte for byte.
  EXPECT_EQ(read_bytes(ico), replaced);
  EXPECT_THROW(save_ico(file("logo.txt"), file("new.ico")), std::runtime_error);
  EXPECT_THROW(save_ico(file("logo.png"), file("no/such/dir/new.ico")), std::runtime_error);
  // Sizes above 256 or equal to 0 throw invalid_argument.
  EXPECT_THROW(save_ico(file("logo.png"), file("bad.ico"), {16, 257}), std::invalid_argument);
  EXPECT_THROW(save_ico(file("logo.png"), file("bad.ico"), {0}), std::invalid_argument);
  EXPECT_EQ(std::distance(fs::directory_iterator(file("")), fs::directory_iterator()), 3)
      << "only logo.png, logo.txt and temp_icon.ico may remain";
}

TEST_F(ImageTest, ScreenshotPngIsRgbAndRoundTripsPixelExact) {
  const fs::path path = file("screenshot_20260307_090504.png");
  write_screenshot_png(path, quadrants(64, 48));
  // Odd sizes catch stride mistakes; each capture replaces the file before it.
  for (const Rgba& capture : {noise(321, 97), screen_like(1001, 263), striped(517, 200, 64), striped(517, 150, 64),
                              blank(1, 1, kBlue)}) {
    write_screenshot_png(path, capture);

    const Bytes png = read_bytes(path);
    ASSERT_GT(png.size(), 33u);
    // After the eight-byte signature and the chunk's four-byte length, bytes 12 to 15 name the
    // first chunk, and bytes 24 and 25 are its depth and colour type.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 2);  // colour type: RGB, no alpha

    Rgba opaque = capture;
    // The PNG drops alpha, so the expected image is the capture with every alpha byte set to 255.
    // The colour bytes must match exactly.
    for (std::size_t alpha = 3; alpha < opaque.pixels.size(); alpha += 4) opaque.pixels[alpha] = 255;
    EXPECT_EQ(load_rgba(path), opaque) << capture.width << "x" << capture.height;
    // %[channels] prints srgb, with no alpha channel, for an RGB file.
    EXPECT_EQ(run({"identify", "-format", "%wx%h %[channels]", path.string()}),
              std::to_string(capture.width) + "x" + std::to_string(capture.height) + " srgb");
  }
}

TEST_F(ImageTest, ScreenshotPngFailuresThrowAndLeaveNoFile) {
  EXPECT_THROW(write_screenshot_png(file("gone/shot.png"), quadrants(8, 8)), std::runtime_error);
  fs::create_directories(file("taken/inside"));
  // Writing onto an existing directory must fail and leave the directory and its contents in
  // place.
  EXPECT_THROW(write_screenshot_png(file("taken"), quadrants(8, 8)), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(file("taken/inside")));
  // 10 bytes cannot fill 8x8x4, so the pixels are refused before any file is made.
  EXPECT_THROW(write_screenshot_png(file("shot.png"), Rgba{8, 8, Bytes(10)}),
               std::invalid_argument);
  // No partial or temporary file may remain from any of the three failures.
  EXPECT_EQ(std::distance(fs::directory_iterator(file("")), fs::directory_iterator()), 1)
      << "only the folder 'taken' may remain";
}

TEST_F(ImageTest, EncodedPngKeepsStraightAlpha) {
  const Rgba source = noise(37, 23);
  EXPECT_EQ(load_rgba(png_of("noise.png", source)), source);
}

TEST(Drawing, RectanglesAreClippedToTheImage) {
  Rgba image = blank(4, 3, kBlue);
  // fill_rect clips to the image: this call leaves only column 0, rows 0 and 1. The next leaves
  // only pixel (3, 2), and the third falls wholly outside.
  fill_rect(image, -5, -5, 0, 1, kRed);
  fill_rect(image, 3, 2, 10, 10, kGreen);
  fill_rect(image, 20, 20, 30, 30, kWhite);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Color want = (x == 0 && y <= 1) ? kRed : (x == 3 && y == 2) ? kGreen : kBlue;
      EXPECT_TRUE(near(pixel(image, x, y), want, 0)) << x << "," << y;
    }
  }
  // A zero width is refused.
  EXPECT_THROW(blank(0, 5, kBlue), std::invalid_argument);
}

TEST(ThumbnailPixels, RefusesPixelsThatDoNotMatchTheSize) {
  // 399 bytes instead of the 400 a 10x10 image needs.
  EXPECT_THROW(thumbnail_pixels(Rgba{10, 10, Bytes(399)}, 200, 150), std::invalid_argument);
  EXPECT_THROW(thumbnail_pixels(Rgba{0, 0, {}}, 200, 150), std::invalid_argument);
  EXPECT_THROW(thumbnail_pixels(blank(10, 10, kRed), 0, 150), std::invalid_argument);
}

TEST_F(ImageTest, ConcurrentFailuresKeepTheirOwnDescription) {
  std::ofstream(file("first.txt")) << "not a picture\n";
  std::ofstream(file("second.txt")) << "not a picture either\n";
  // Each thread fails 1000 times on its own file. A message naming the other thread's file would
  // show that error text crossed between threads.
  const auto fail_repeatedly = [this](const std::string& own, const std::string& other) {
    for (int i = 0; i < 1000; ++i) {
      try {
        thumbnail_file(file(own), 200, 150);
        ADD_FAILURE() << own << " opened";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).find(other), std::string::npos) << error.what();
      }
    }
  };
  std::thread first(fail_repeatedly, "first.txt", "second.txt");
  fail_repeatedly("second.txt", "first.txt");
  first.join();
}

}  // namespace
}  // namespace lumastra::image
