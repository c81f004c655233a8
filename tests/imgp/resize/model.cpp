/*
 * Computes what the resizers should produce, on grids of integers that hold one component each.
 * Components are read out of a picture, passed through a rule and written back over a copy of the
 * destination. A size that shrinks on both axes is handled in one pass of four-sample averages;
 * otherwise width and height are scaled one after the other, the height by transposing and reusing
 * the horizontal code.
 */
#include "tests/imgp/resize/model.hpp"

#include "common/bytes.hpp"

namespace kpix::test {
namespace {

using Line = std::vector<int>;

constexpr int kFieldShift[] = {11, 5, 0}, kFieldMask[] = {31, 63, 31};

// Format codes are grouped by hundreds; 200 to 299 count as 565.
bool is_565(const kimgp_image& image) { return image.fmt / 100 == 2; }

// The weight added per output, in 64ths, is roughly 64 / span. It is kept low enough that the ramp
// stays short of the next sample for spans up to 64: span 5 gives 13, and its last weight is 4 *
// 13 = 52.
int slope(int span) {
  const int small[] = {0, 0, 32, 21, 16, 13, 11, 9, 8, 7, 6, 6, 5, 5};
  return span <= 13 ? small[span] : span <= 16 ? 4 : span <= 22 ? 3 : span <= 32 ? 2 : 1;
}

// Gives each sample f or f + 1 outputs, spreading the remainder by an error sum. For 3 samples to
// 8 the sum goes 2, 4, 3, so the second and third get an extra output. It needs count >= samples.
Line grown(const Line& line, int count, bool mode1) {
  const int samples = line.size(), f = count / samples;
  Line out;
  for (int x = 0, error = 0; x < samples; ++x) {
    const int p = line[x], q = line[std::min(x + 1, samples - 1)];
    const auto mix = [&](int weight) { return (p * (64 - weight) + q * weight) >> 6; };
    error += count % samples;
    const bool extra = error >= samples;
    const int n = extra ? f : f - 1, step = slope(f + extra);
    out.push_back(p);
    // In the default mode the inner outputs of one sample share a single value: 0 towards 90 at
    // factor 3 gives 0, 30, 30. Mode1 climbs step by step instead.
    for (int k = 1; k < f; ++k) out.push_back(mode1 ? mix(k * step) : (n * p + q) / (n + 1));
    if (!extra) continue;
    out.push_back(mode1 ? mix(f * step) : (p + f * q) / (f + 1));
    error -= samples;
  }
  return out;
}

// The two samples of output x.
std::pair<int, int> cell(int x, int samples, int count, bool whole) {
  // Whole ratios take two adjacent samples: 6 to 2 reads 0 and 1, then 3 and 4. Otherwise both may
  // coincide: 6 to 4 reads 0 and 0, 1 and 2, 3 and 3, 4 and 5.
  return {x * samples / count, (x + 1) * samples / count - samples / count + whole};
}

Grid transposed(const Grid& grid) {
  return {grid.h, grid.w, [&](int x, int y) { return grid(y, x); }};
}

}  // namespace

// Samples are evaluated at once, so the function may refer to locals of the caller.
Grid::Grid(int width, int height, const std::function<int(int, int)>& sample)
    : w(width), h(height), values(height, Line(width)) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) values[y][x] = sample(x, y);
  }
}

int plane_count(const kimgp_image& image) { return 1 + (image.h[1] > 0) + (image.h[2] > 0); }

int component_count(const kimgp_image& image, int plane) {
  return is_565(image) ? 3 : ExactImage::unit_bytes(image.fmt, plane);
}

Grid component(const ExactImage& image, int plane, int index) {
  const int unit = ExactImage::unit_bytes(image.fmt, plane);
  return {image.w[plane], image.h[plane], [&](int x, int y) -> int {
            const uint8_t* at = &image.at(plane, x * unit, y);
            return is_565(image) ? load_le<uint16_t>(at) >> kFieldShift[index] & kFieldMask[index]
                                 : at[index];
          }};
}

void put_component(ExactImage& image, int plane, int index, const Grid& grid) {
  const int unit = ExactImage::unit_bytes(image.fmt, plane);
  for (int y = 0; y < grid.h; ++y) {
    for (int x = 0; x < grid.w; ++x) {
      uint8_t* at = &image.at(plane, x * unit, y);
      if (is_565(image)) {
        // Clears just this field, so the other two survive; the new value is not masked and must
        // fit.
        const int others = load_le<uint16_t>(at) & ~(kFieldMask[index] << kFieldShift[index]);
        store_le<uint16_t>(at, others | grid(x, y) << kFieldShift[index]);
      } else {
        at[index] = grid(x, y);
      }
    }
  }
}

Grid turned(const Grid& grid, int rot) {
  const int right = grid.w - 1, bottom = grid.h - 1;
  switch (rot) {
    case KIMGP_ROT_90L: return {grid.h, grid.w, [&](int x, int y) { return grid(right - y, x); }};
    case KIMGP_ROT_90R: return {grid.h, grid.w, [&](int x, int y) { return grid(y, bottom - x); }};
    case KIMGP_ROT_180: return {grid.w, grid.h, [&](int x, int y) { return grid(right - x, bottom - y); }};
    case KIMGP_ROT_HORI: return {grid.w, grid.h, [&](int x, int y) { return grid(right - x, y); }};
    default: return grid;
  }
}

Grid shrunk_in_one_pass(const Grid& grid, int w, int h, bool whole) {
  return {w, h, [&](int x, int y) {
            const auto [left, right] = cell(x, grid.w, w, whole);
            const auto [top, bottom] = cell(y, grid.h, h, whole);
            return (grid(left, top) + grid(right, top) + grid(left, bottom) + grid(right, bottom)) / 4;
          }};
}

Grid scaled_across(const Grid& grid, int w, bool mode1) {
  Grid out(w, grid.h, [&](int x, int y) {
    // Zeros are placeholders when the width does not shrink; the loop below replaces each row.
    if (w >= grid.w) return 0;
    const auto [left, right] = cell(x, grid.w, w, grid.w % w == 0);
    return (grid(left, y) + grid(right, y)) / 2;
  });
  for (int y = 0; w >= grid.w && y < grid.h; ++y) out.values[y] = grown(grid.values[y], w, mode1);
  return out;
}

Grid scaled_down(const Grid& grid, int h, bool mode1) {
  return transposed(scaled_across(transposed(grid), h, mode1));
}

Grid resized(const Grid& grid, int w, int h, bool mode1) {
  // One flag serves both axes. For 320x240 to 80x46 the width divides but the height does not, so
  // output x reads column 4x twice.
  if (w < grid.w && h < grid.h) return shrunk_in_one_pass(grid, w, h, grid.w % w == 0 && grid.h % h == 0);
  // The order matters, as each pass rounds down.
  return scaled_down(scaled_across(grid, w, mode1), h, mode1);
}

Grid boxed(const Grid& grid, int factor, int row_step) {
  return {grid.w / factor, grid.h / factor, [&](int x, int y) {
            int sum = 0;
            for (int r = 0; r < factor; r += row_step) {
              for (int c = 0; c < factor; ++c) sum += grid(x * factor + c, y * factor + r);
            }
            // With factor 4 and row_step 2, 8 samples are summed and the divisor is 16 / 2 = 8.
            return sum / (factor * factor / row_step);
          }};
}

// `dst` comes by value, so the caller's picture is unchanged and bytes outside the planes' samples
// carry over.
ExactImage expected_from(const ExactImage& src, ExactImage dst, const Rule& rule) {
  for (int k = 0; k < plane_count(dst); ++k) {
    for (int c = 0; c < component_count(dst, k); ++c) {
      put_component(dst, k, c, rule(component(src, k, c), dst.w[k], dst.h[k]));
    }
  }
  return dst;
}

ExactImage expected_resize(const ExactImage& src, const ExactImage& dst, int rot) {
  return expected_from(src, dst, [&](const Grid& grid, int w, int h) {
    // `w` and `h` belong to the turned output, so a quarter turn swaps them back for the resize.
    if (rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R) std::swap(w, h);
    return turned(resized(grid, w, h, dst.rsz_mode == KIMGP_RSZ_MODE1), rot);
  });
}

std::ostream& operator<<(std::ostream& out, const Sizes& sizes) {
  return out << sizes.sw << "x" << sizes.sh << " to " << sizes.dw << "x" << sizes.dh;
}

}  // namespace kpix::test
