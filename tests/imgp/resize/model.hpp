// The resizers' rules in plain arithmetic, one component at a time.
#pragma once

#include <functional>

#include "tests/support/same_bytes.hpp"

namespace kpix::test {

struct Grid {
  Grid(int width, int height, const std::function<int(int x, int y)>& sample);

  int operator()(int x, int y) const { return values.at(y).at(x); }

  int w, h;
  std::vector<std::vector<int>> values;
};

int plane_count(const kimgp_image& image);
int component_count(const kimgp_image& image, int plane);
Grid component(const ExactImage& image, int plane, int index);
// Fills the top-left corner.
void put_component(ExactImage& image, int plane, int index, const Grid& grid);

Grid turned(const Grid& grid, int rot);
Grid shrunk_in_one_pass(const Grid& grid, int w, int h, bool whole);
Grid scaled_across(const Grid& grid, int w, bool mode1);
Grid scaled_down(const Grid& grid, int h, bool mode1);
Grid resized(const Grid& grid, int w, int h, bool mode1 = false);
Grid boxed(const Grid& grid, int factor, int row_step = 1);

// `dst` as it should be once each component of it is rule(that of `src`, the plane's width, its height).
using Rule = std::function<Grid(const Grid&, int w, int h)>;
ExactImage expected_from(const ExactImage& src, ExactImage dst, const Rule& rule);
ExactImage expected_resize(const ExactImage& src, const ExactImage& dst, int rot = KIMGP_ROT_NONE);

struct Sizes {
  int sw, sh, dw, dh;
};
std::ostream& operator<<(std::ostream& out, const Sizes& sizes);

}  // namespace kpix::test
