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
std::uint8_t filtered(int filter, int value, int left, int up, int up_left) {
  switch (filter) {
    case 1: return static_cast<std::uint8_t>(value - left);
    case 2: return static_cast<std::uint8_t>(value - up);
    case 3: return static_cast<std::uint8_t>(value - ((left + up) >> 1));
    case 4: return static_cast<std::uint8_t>(value - paeth(left, up, up_left));
    default: return static_cast<std::uint8_t>(value);
  }
}

class RowFilter {
 public:
  RowFilter(std::size_t width, std::size_t channels)
      : width_(width), channels_(channels), zero_row_(width * 4), count_log_(width * channels + 1) {
    // A row's order-0 entropy is n log n - sum(c log c): the first term is the same for every
    // filter, so the filter with the largest sum wins.
    for (std::size_t count = 2; count < count_log_.size(); ++count)
      count_log_[count] = static_cast<double>(count) * std::log2(static_cast<double>(count));
  }

  // `row` and `above` are RGBA; `above` is null for the first row. Writes 1 + width * 3 bytes.
  void filter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out) {
    if (above == nullptr) above = zero_row_.data();
    const int best = best_filter(row, above);
    out[0] = static_cast<std::uint8_t>(best);
    switch (best) {
      case 1: apply<1>(row, above, out + 1); break;
      case 2: apply<2>(row, above, out + 1); break;
      case 3: apply<3>(row, above, out + 1); break;
      case 4: apply<4>(row, above, out + 1); break;
      default: apply<0>(row, above, out + 1); break;
    }
  }

 private:
  // One loop per filter, so that the choice is not made again for every sample.
  template <int Filter>
  void apply(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out) const {
    each_sample(row, above, [out](std::size_t at, int value, int left, int up, int up_left) {
      out[at] = filtered(Filter, value, left, up, up_left);
    });
  }

  // Every `step`-th pixel of the row.
  template <typename Visit>
  void each_sample(const std::uint8_t* row, const std::uint8_t* above, Visit visit, std::size_t step = 1) const {
    for (std::size_t channel = 0; channel < channels_; ++channel) visit(channel, row[channel], 0, above[channel], 0);
    for (std::size_t x = step; x < width_; x += step) {
      const std::uint8_t* pixel = row + x * 4;
      const std::uint8_t* up = above + x * 4;
      for (std::size_t channel = 0; channel < channels_; ++channel)
        visit(x * channels_ + channel, pixel[channel], pixel[channel - 4], up[channel], up[channel - 4]);
    }
  }

  int best_filter(const std::uint8_t* row, const std::uint8_t* above) {
    for (auto& histogram : histograms_) histogram.fill(0);
    each_sample(row, above, [this](std::size_t, int value, int left, int up, int up_left) {
      ++histograms_[0][static_cast<std::uint8_t>(value)];
      ++histograms_[1][static_cast<std::uint8_t>(value - left)];
      ++histograms_[2][static_cast<std::uint8_t>(value - up)];
      ++histograms_[3][static_cast<std::uint8_t>(value - ((left + up) >> 1))];
      ++histograms_[4][static_cast<std::uint8_t>(value - paeth(left, up, up_left))];
    }, kSampleStep);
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

  std::size_t width_;
  std::size_t channels_;
  std::vector<std::uint8_t> zero_row_;
  std::vector<double> count_log_;
  Histograms histograms_{};
};

}  // namespace

void filter_rows(const Rgba& image, std::size_t channels, std::size_t first, std::size_t end, std::uint8_t* out) {
  const auto width = static_cast<std::size_t>(image.width);
  const std::size_t stride = width * 4;
  const std::size_t line = 1 + width * channels;
  RowFilter filter(width, channels);
  for (std::size_t y = first; y < end; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * stride;
    filter.filter(row, y > 0 ? row - stride : nullptr, out + (y - first) * line);
  }
}

}  // namespace lumastra::image::detail
