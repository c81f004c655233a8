// Which neighbours a macroblock and its blocks have (ITU-T H.264, 6.4.9 and 6.4.11).
#include "vdec/h264/macroblock.hpp"

#include <algorithm>

namespace kpix::h264 {
namespace {

// A macroblock's four availability bits, next to each other.
constexpr int pack(int available) { return (available & 3) | available >> 3; }
// Undoes pack: the bits that pack moved from 5 and 6 to 2 and 3 go back, so 12 becomes 0x60.
// Sixteen packed values index the table without gaps.
constexpr int unpack(int packed) { return (packed & 3) | (packed & 12) << 3; }

// Blocks go by quadrants, and in raster order within a quadrant: x = 2, y = 1 gives 0 + 4 + 2 + 0
// = 6.
constexpr int decoding_order(int x, int y) { return (y & 2) * 4 + (x & 2) * 2 + (y & 1) * 2 + (x & 1); }

template <int Side>
constexpr uint8_t block_neighbours(int available, int x, int y) {
  const auto exists = [&](int other_x, int other_y) -> bool {
    if (other_y < 0) {
      return available & (other_x < 0 ? K264T_ABOVE_LEFT : other_x < Side ? K264T_ABOVE : K264T_ABOVE_RIGHT);
    }
    if (other_x < 0) return available & K264T_LEFT;
    // Inside the macroblock a neighbour counts if it is decoded before the block. For the 4x4
    // block at x = 1, y = 1, the one above to the right has order 4 against 3, so it is absent.
    return other_x < Side && decoding_order(other_x, other_y) < decoding_order(x, y);
  };
  return exists(x, y - 1) * K264T_ABOVE | exists(x - 1, y) * K264T_LEFT |
         exists(x - 1, y - 1) * K264T_ABOVE_LEFT | exists(x + 1, y - 1) * K264T_ABOVE_RIGHT;
}

template <int Side>
constexpr auto kBlockNeighbours = [] {
  std::array<std::array<uint8_t, 16>, 16> table{};
  for (int packed = 0; packed < 16; ++packed) {
    for (int i = 0; i < Side * Side; ++i) {
      // With Side 2 the entries from 4 on stay 0.
      table[packed][i] = block_neighbours<Side>(unpack(packed), i % Side, i / Side);
    }
  }
  return table;
}();

}  // namespace
}  // namespace kpix::h264

using namespace kpix::h264;

void k264td_vld_get_avail_mb(k264td_mb_ctx* mb, const k264td_mb_info* mb_info, int mb_w, int) {
  mb->available = macroblock_neighbours(*mb, mb_info, mb_w);
}

void k264td_vld_get_avail_blk_i4x4(k264td_mb_ctx* mb) {
  mb->block_available = kBlockNeighbours<4>[pack(mb->available)];
}

void k264td_vld_get_avail_blk_i8x8(k264td_mb_ctx* mb) {
  mb->block_available = kBlockNeighbours<2>[pack(mb->available)];
}

k264td_mb_summary k264td_describe_mb(const k264td_mb_ctx* mb) {
  k264td_mb_summary summary = {mb->address, mb->x,        mb->y, static_cast<int>(mb->mb_class),
                               mb->qp,      mb->available};
  std::ranges::copy(mb->block_available, summary.block_available);
  return summary;
}
