#include "image/detail/png_rows.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumastra::image::detail {
namespace {

constexpr int kFilters = 5;  // none, sub, up, average, Paeth
// The filter is chosen on every few pixels of a row: as good a choice at a fraction of the time.
constexpr std::size_t kSampleStep = 3;
using Histograms = std::array<std::array<std::uint32_t, 256>, kFilters>;

int paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return left;
  return to_up <= to_up_left ? up : up_left;
}

// The byte a filter makes of one sample, from the sample and its left, upper and upper-left
// neighbours.
template <int Filter>
std::uint8_t filtered(int value, int left, int up, int up_left) {
  if constexpr (Filter == 1) return static_cast<std::uint8_t>(value - left);
  if constexpr (Filter == 2) return static_cast<std::uint8_t>(value - up);
  if constexpr (Filter == 3) return static_cast<std::uint8_t>(value - ((left + up) >> 1));
  if constexpr (Filter == 4) return static_cast<std::uint8_t>(value - paeth(left, up, up_left));
  return static_cast<std::uint8_t>(value);
}

// One loop per filter over whole packed rows, with no branch inside: the compiler keeps it in
// vector registers. The first pixel has nothing on its left.
template <int Filter>
void apply(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t pixel,
           std::uint8_t* out) {
  for (std::size_t at = 0; at < pixel; ++at) out[at] = filtered<Filter>(row[at], 0, above[at], 0);
  for (std::size_t at = pixel; at < bytes; ++at)
    out[at] = filtered<Filter>(row[at], row[at - pixel], above[at], above[at - pixel]);
}

class RowFilter {
 public:
  RowFilter(std::size_t width, std::size_t channels)
      : width_(width),
        channels_(channels),
        bytes_(width * channels),
        row_(bytes_),
        above_(bytes_),
        count_log_(channels * (width / kSampleStep + 1) + 1) {
    // A row's order-0 entropy is n log n - sum(c log c): the first term is the same for every
    // filter, so the filter with the largest sum wins. A count is at most the samples taken of a
    // row: its first pixel and every kSampleStep-th after it.
    for (std::size_t count = 2; count < count_log_.size(); ++count)
      count_log_[count] = static_cast<double>(count) * std::log2(static_cast<double>(count));
  }

  // Takes in the next row down without writing it: the row above a strip.
  void pass(const std::uint8_t* rgba) {
    row_.swap(above_);
    pack(rgba);
  }

  // `rgba` is the next row down. Writes 1 + width * channels bytes.
  void filter(const std::uint8_t* rgba, std::uint8_t* out) {
    pass(rgba);
    const int best = best_filter();
    out[0] = static_cast<std::uint8_t>(best);
    switch (best) {
      case 1: apply<1>(row_.data(), above_.data(), bytes_, channels_, out + 1); break;
      case 2: apply<2>(row_.data(), above_.data(), bytes_, channels_, out + 1); break;
      case 3: apply<3>(row_.data(), above_.data(), bytes_, channels_, out + 1); break;
      case 4: apply<4>(row_.data(), above_.data(), bytes_, channels_, out + 1); break;
      default: apply<0>(row_.data(), above_.data(), bytes_, channels_, out + 1); break;
    }
  }

 private:
  void pack(const std::uint8_t* rgba) {
    std::uint8_t* to = row_.data();
    if (channels_ == 3) {
      for (std::size_t x = 0; x < width_; ++x, to += 3) {
        to[0] = rgba[x * 4];
        to[1] = rgba[x * 4 + 1];
        to[2] = rgba[x * 4 + 2];
      }
    } else {
      std::copy(rgba, rgba + bytes_, to);
    }
  }

  int best_filter() {
    for (auto& histogram : histograms_) histogram.fill(0);
    const std::uint8_t* row = row_.data();
    const std::uint8_t* above = above_.data();
    for (std::size_t channel = 0; channel < channels_; ++channel) count(row[channel], 0, above[channel], 0);
    for (std::size_t at = kSampleStep * channels_; at < bytes_; at += kSampleStep * channels_) {
      for (std::size_t channel = at; channel < at + channels_; ++channel)
        count(row[channel], row[channel - channels_], above[channel], above[channel - channels_]);
    }
    int best = 0;
    double best_sum = -1;
    for (int filter = 0; filter < kFilters; ++filter) {
      double sum = 0;
      for (const std::uint32_t count : histograms_[static_cast<std::size_t>(filter)]) sum += count_log_[count];
      if (sum > best_sum) {
        best = filter;
        best_sum = sum;
      }
    }
    return best;
  }

  void count(int value, int left, int up, int up_left) {
    ++histograms_[0][static_cast<std::uint8_t>(value)];
    ++histograms_[1][static_cast<std::uint8_t>(value - left)];
    ++histograms_[2][static_cast<std::uint8_t>(value - up)];
    ++histograms_[3][static_cast<std::uint8_t>(value - ((left + up) >> 1))];
    ++histograms_[4][static_cast<std::uint8_t>(value - paeth(left, up, up_left))];
  }

  std::size_t width_;
  std::size_t channels_;
  std::size_t bytes_;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> above_;  // zero above the first row
  std::vector<double> count_log_;
  Histograms histograms_{};
};

}  // namespace

void filter_rows(const Rgba& image, std::size_t channels, std::size_t first, std::size_t end, std::uint8_t* out) {
  const auto width = static_cast<std::size_t>(image.width);
  const std::size_t stride = width * 4;
  const std::size_t line = 1 + width * channels;
  RowFilter filter(width, channels);
  // A strip that does not start at the top first takes in the row above it.
  if (first > 0) filter.pass(image.pixels.data() + (first - 1) * stride);
  for (std::size_t y = first; y < end; ++y) filter.filter(image.pixels.data() + y * stride, out + (y - first) * line);
}

}  // namespace lumastra::image::detail
