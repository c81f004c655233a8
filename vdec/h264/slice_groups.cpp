// Slice group maps (ITU-T H.264, 8.2.2). Pictures are frames, so a map unit is a macroblock.
#include "vdec/h264/decoder.hpp"

namespace kpix::h264 {
namespace {

// A view of the picture's map, stored row by row. It does not own the memory.
struct Map {
  uint8_t& at(int x, int y) const { return groups[y * width + x]; }
  int size() const { return width * height; }

  uint8_t* groups;
  int width, height;
};

void fill_interleaved(Map map, const k264td_pps& pps) {
  for (int i = 0, group = 0; i < map.size(); group = group < pps.num_slice_groups_minus1 ? group + 1 : 0) {
    // The last run is cut at the end of the map. Runs of 3 and 2 over 8 units give 0 0 0 1 1 0 0
    // 0.
    const int run = std::min(pps.run_length_minus1[group] + 1, map.size() - i);
    std::fill_n(map.groups + i, run, group);
    i += run;
  }
}

void fill_foreground(Map map, const k264td_pps& pps) {
  std::fill_n(map.groups, map.size(), pps.num_slice_groups_minus1);
  // The last group is the background. The others are painted from the highest number down, so
  // where rectangles overlap the lowest number wins.
  for (int group = pps.num_slice_groups_minus1 - 1; group >= 0; --group) {
    // In a map 10 wide, corners 12 and 35 span columns 2 to 5 of rows 1 to 3. Corners in the wrong
    // order cover nothing, so checking the bottom right one is enough to stay inside the map.
    const int first = pps.top_left[group], last = pps.bottom_right[group];
    for (int y = first / map.width; y <= last / map.width; ++y) {
      for (int x = first % map.width; x <= last % map.width; ++x) map.at(x, y) = group;
    }
  }
}

// The standard's spiral, taken side by side: a side that has met the picture's edge is not walked again,
// which on a narrow picture would take quadratic time.
void fill_box_out(Map map, int direction, int units) {
  std::fill_n(map.groups, map.size(), 1);
  int left_over = units;
  // Stops when the units are used up, so the last side of the box may be claimed in part.
  const auto claim = [&](int x, int y, int step_x, int step_y, int count) {
    for (; count > 0 && left_over > 0; --count, --left_over, x += step_x, y += step_y) map.at(x, y) = 0;
  };
  int left = (map.width - direction) / 2, right = left;
  int top = (map.height - direction) / 2, bottom = top;
  claim(left, top, 0, 0, 1);
  const int turn = direction ? -1 : 1;
  // Sides 0 to 3 are left, top, right and bottom, walked clockwise from the left or, with
  // direction set, counter-clockwise from the bottom. The loop ends because units is at most the
  // map's size, which the box reaches in the end. In a 3x3 map, 5 units with direction 0 give the
  // rows 0 0 0, 0 0 1 and 1 1 1.
  for (int side = direction ? 3 : 0, boxed = 1; boxed < units; side = (side + turn) & 3) {
    const int width = right - left + 1, height = bottom - top + 1;
    if (side == 0 && left > 0) claim(--left, direction ? top : bottom, 0, -turn, height);
    if (side == 1 && top > 0) claim(direction ? right : left, --top, turn, 0, width);
    if (side == 2 && right < map.width - 1) claim(++right, direction ? bottom : top, 0, turn, height);
    if (side == 3 && bottom < map.height - 1) claim(direction ? left : right, ++bottom, -turn, 0, width);
    boxed = (right - left + 1) * (bottom - top + 1);
  }
}

void fill(Map map, const k264td_pps& pps, int change_cycle) {
  const int direction = pps.slice_group_change_direction_flag != 0;
  const int groups = pps.num_slice_groups_minus1 + 1;
  // The product is formed in 64 bits and then limited to the map, which fill_box_out needs in
  // order to end.
  const auto first_units = static_cast<int>(
      std::min<int64_t>(int64_t{change_cycle} * (pps.slice_group_change_rate_minus1 + 1), map.size()));
  const int upper_left = direction ? map.size() - first_units : first_units;
  const auto by_position = [&](auto group_of) {
    for (int i = 0; i < map.size(); ++i) map.groups[i] = group_of(i % map.width, i / map.width);
  };
  switch (pps.slice_group_map_type) {
    case kInterleaved: return fill_interleaved(map, pps);
    // Each row is shifted by half the number of groups: with 4 groups, row 0 starts 0 1 2 3 and
    // row 1 starts 2 3 0 1.
    case kDispersed: return by_position([&](int x, int y) { return (x + y * groups / 2) % groups; });
    case kForeground: return fill_foreground(map, pps);
    case kBoxOut: return fill_box_out(map, direction, first_units);
    case kRasterScan:
      // Group 0 gets first_units units either way. With 30 of 99 it holds units 0 to 29, or 69 to
      // 98 when direction is set.
      return by_position([&](int x, int y) { return direction ^ (y * map.width + x >= upper_left); });
    case kWipe:
      return by_position([&](int x, int y) { return direction ^ (x * map.height + y >= upper_left); });
    default: std::copy_n(pps.slice_group_id, map.size(), map.groups);
  }
}

bool fits_picture(const k264td_pps& pps, int count) {
  const auto inside = [count](int address) { return address < count; };
  const int last = pps.num_slice_groups_minus1;
  switch (pps.slice_group_map_type) {
    // Group numbers run up to last, so there are last + 1 runs, but only last rectangles, as the
    // background has none.
    case kInterleaved: return std::all_of(pps.run_length_minus1, pps.run_length_minus1 + last + 1, inside);
    case kForeground: return std::all_of(pps.bottom_right, pps.bottom_right + last, inside);
    case kExplicit: return pps.pic_size_in_map_units_minus1 + 1 == count;
    default: return pps.slice_group_map_type < kExplicit;
  }
}

void move_on(const Picture& picture, k264td_mb_ctx& mb) {
  if (const auto& groups = picture.slice_groups; !groups.empty()) {
    const uint8_t* current = &groups[mb.address];
    // When the group has no further macroblock, find gives the end and the address becomes the
    // macroblock count, which ends the slice. In the map 0 1 1 0, address 0 leads to 3 and 3 leads
    // to 4.
    mb.address += static_cast<int>(std::find(current + 1, groups.end(), *current) - current);
    mb.x = mb.address % picture.mb_width;
    mb.y = mb.address / picture.mb_width;
    return;
  }
  ++mb.address;
  if (++mb.x == picture.mb_width) {
    mb.x = 0;
    ++mb.y;
  }
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix::h264;

// All slices of a picture have one map (7.4.3), so the first of them builds it.
int k264td_fmo_init(k264td_handle* instance, const k264td_pps* pps) {
  Picture& picture = instance->picture;
  // Checked for every slice, since a later one may name another parameter set.
  if (!fits_picture(*pps, picture.mb_count())) return kRefused;
  // With a single group the map stays empty, and move_on then goes in raster order.
  if (pps->num_slice_groups_minus1 == 0 || !picture.slice_groups.empty()) return 0;
  if (!picture.slice_groups.resize_for_overwrite(picture.mb_count())) return kRefused;
  fill({picture.slice_groups.data(), picture.mb_width, picture.mb_height}, *pps,
       instance->slice.slice_group_change_cycle);
  return 0;
}

void k264td_fmo_next_mb(k264td_handle* instance, k264td_mb_ctx* mb) {
  if (!instance->at_macroblock) return;
  Picture& picture = instance->picture;
  // Recorded before move_on changes the address. A PCM macroblock is entered with a qp of 0, while
  // mb->qp keeps its value for those that follow.
  picture.info[mb->address] = {.slice = mb->slice,
                               .qp = static_cast<uint8_t>(mb->mb_class == MbClass::kPcm ? 0 : mb->qp),
                               .mb_class = mb->mb_class,
                               .available = static_cast<uint8_t>(mb->available)};
  --picture.mbs_left;
  move_on(picture, *mb);
  // False past the end of the picture or at a macroblock that some slice has already decoded.
  // Another call then changes nothing.
  instance->at_macroblock = mb->address < picture.mb_count() && picture.info[mb->address].slice == 0;
}
