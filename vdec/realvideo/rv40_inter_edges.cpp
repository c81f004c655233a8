// Which edges of an inter picture RealVideo 4 filters. The decoder itself never meets one.
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/krvxxt.h"

namespace kpix::realvideo {
namespace {

constexpr int kBlocksAcross = 4;

// The blocks of a macroblock's first column and row. Those of the third lie two further.
constexpr uint32_t kFirstColumn = 0x1111, kFirstRow = 0x000F;

// Those of `blocks` whose vector is far from the one `back` blocks before it.
uint32_t moving_blocks(const int16_t* vectors, ptrdiff_t blocks_per_row, uint32_t blocks, ptrdiff_t back) {
  constexpr int kWholeSample = 4;
  uint32_t moving = 0;
  // Clearing the lowest set bit each round visits just the blocks asked for; an empty mask reads
  // no vector.
  for (; blocks; blocks &= blocks - 1) {
    const int block = std::countr_zero(blocks);
    // Block 6 is row 1, column 2: with 40 blocks to a picture row, its vector is number 42 counted
    // from the macroblock's first.
    const int16_t* own = vectors + 2 * (block / kBlocksAcross * blocks_per_row + block % kBlocksAcross);
    const int16_t* other = own - 2 * back;
    if (std::max(std::abs(own[0] - other[0]), std::abs(own[1] - other[1])) >= kWholeSample) {
      moving |= 1 << block;
    }
  }
  return moving;
}

void mark_motion_edges(const krvxxtd_motion& motion, int mb_index) {
  const int own_type = motion.mb_types[0][mb_index];
  // In a B picture these two types take both the type and the vectors from entry 1 of the arrays,
  // so the bool doubles as the index.
  const bool inherits = motion.ptype == KRVXXTD_PIC_B && (own_type == kSkipped || own_type == kDirect);
  const int type = motion.mb_types[inherits][mb_index];
  const bool split = type == kInter8x8 || type == kInter16x8 || type == kInter8x16;
  const int mb_x = mb_index % motion.mb_w, mb_y = mb_index / motion.mb_w;
  // Column 0 is compared with the macroblock to the left, so it is dropped at mb_x 0, which has
  // none. Split types add column 2, 0x4444, compared with column 1.
  const uint32_t to_left = (mb_x > 0 ? kFirstColumn : 0) | (split ? kFirstColumn << 2 : 0);
  const uint32_t to_above = (mb_y > 0 ? kFirstRow : 0) | (split ? kFirstRow << 2 * kBlocksAcross : 0);
  const ptrdiff_t row = ptrdiff_t{motion.mb_w} * kBlocksAcross;
  const int16_t* vectors = motion.vectors[inherits] + 2 * kBlocksAcross * (mb_y * row + mb_x);
  motion.mb_aux[mb_index] |=
      moving_blocks(vectors, row, to_left, 1) | moving_blocks(vectors, row, to_above, row);
}

}  // namespace
}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

void krvxxtd_set_motion(void* instance, const krvxxtd_motion* motion) {
  // Only the pointer is kept, so the structure must outlive the calls that read it. Null turns the
  // marking off.
  if (Decoder* decoder = handle_cast<Decoder>(instance)) decoder->motion = motion;
}

void krvxxtd_set_dbcoef_rv9(void* instance, int mb_index) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  const krvxxtd_motion* motion = decoder ? decoder->motion : nullptr;
  if (!motion || motion->ptype == KRVXXTD_PIC_I || motion->no_deblock) return;
  // The 64-bit product cannot overflow, and a width of zero admits no index, so the division by
  // mb_w is not reached.
  if (mb_index >= 0 && mb_index < int64_t{motion->mb_w} * motion->mb_h) mark_motion_edges(*motion, mb_index);
}

int get_mb_str(int type) { return type == kIntra4x4 || type == kIntra16x16 || type == kInter16x16 ? 2 : 1; }

// Forward against kBoth gives 1; kBoth against itself or skipped against direct gives 0.
int db_ref_diff(int type, int other) {
  if (type == kForward || type == kBackward) return other != type;
  return (type == kSkipped || type == kDirect || type == kBoth) && (other == kForward || other == kBackward);
}
