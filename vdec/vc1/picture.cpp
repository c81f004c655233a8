// One picture: its memory, and the way of each macroblock from bits to pixels.
#include "vdec/vc1/decoder.hpp"
#include "vdec/vc1/filters.hpp"

namespace kpix::vc1 {
namespace {

constexpr int kPlanes = 3;
// Overlap smoothing reaches this many lines into the row above.
constexpr int kLinesAbove = 2;
// In the residual store the chroma planes lie side by side below the luma plane.
constexpr int kChromaLine = kLinesAbove + 16 + kLinesAbove;
constexpr int kResidualLines = kChromaLine + 8;
// Keeps the lines of pictures whose width is a power of two out of each other's cache sets.
constexpr int kResidualPadding = 32;

struct BlockPlace {
  int plane, x, y;
};
constexpr BlockPlace kPlaces[kBlocks] = {{0, 0, 0}, {0, 8, 0}, {0, 0, 8}, {0, 8, 8}, {1, 0, 0}, {2, 0, 0}};

constexpr int side(int plane) { return plane == 0 ? kMacroblockSize : kMacroblockSize / 2; }

}  // namespace

int Decoder::allocate() {
  const int mb_w = sequence_.mb_w(), mb_h = sequence_.mb_h();
  // The frame's size is in whole macroblocks, so a new sequence header that changes the size
  // within the last macroblock keeps the buffers.
  if (frame_.width == mb_w * kMacroblockSize && frame_.height == mb_h * kMacroblockSize) return KPIXCD_OK;
  kpixc_frmbuf_free(&frame_);
  residual_stride_ = mb_w * kMacroblockSize + kResidualPadding;
  // The bitplanes have room for two flags for each macroblock.
  if (!reader_.allocate() || !bitplanes_.resize_for_overwrite(2 * mb_w * mb_h) ||
      !overlap_flags_.resize(mb_w) || !residuals_.allocate_for_overwrite(residual_stride_ * kResidualLines)) {
    return KPIXCD_ERR_NOMEM;
  }
  return frame_.allocate(sequence_.width, sequence_.height);
}

int Decoder::start_picture() {
  end_picture();
  if (state_ != State::kSimple && state_ != State::kAdvanced) return KPIXCD_ERR_NO_PICTURE;
  // Memory comes before the header, because reading the header fills the bitplanes.
  if (const int result = allocate()) return result;
  if (!read_picture_header(bits_, sequence_, bitplanes_.data(), picture_)) return KPIXCD_ERR_DECODE;
  if (picture_.reduced_resolution) return KPIXCD_ERR_UNSUPPORTED;
  if (picture_.intra) mbs_left_ = sequence_.mb_w() * sequence_.mb_h();
  slice_row_ = 0;
  reader_.start_slice();
  return KPIXCD_OK;
}

// The predictors restart whether or not the slice repeats the picture header. A repeated header is
// read over the current one and has to describe an intra picture again.
bool Decoder::start_slice() {
  reader_.start_slice();
  const bool repeats_header = bits_.flag();
  return !repeats_header ||
         (read_picture_header(bits_, sequence_, bitplanes_.data(), picture_) && picture_.intra);
}

bool Decoder::decode_rows(int end_row, bool filtered) {
  const int mb_w = sequence_.mb_w();
  // The count of macroblocks left is the loop's position. In a picture 20 wide and 10 high,
  // end_row 4 leaves 6 * 20 = 120 beyond, and the loop stops when the count is down to that.
  for (const int beyond = (sequence_.mb_h() - end_row) * mb_w; mbs_left_ > beyond;) {
    if (!read_macroblock()) return false;
    if (picture_.overlap == Overlap::kNone) {
      draw_levels();
    } else {
      store_residuals();
      smooth_macroblock();
    }
    if (mb_.x + 1 < mb_w) continue;
    if (sequence_.advanced && !bits_.ok()) return false;
    // The filter stays one row behind, since overlap smoothing still redraws the last two lines of
    // the row above while this row is decoded.
    if (filtered && mb_.y > 0) filter_row(frame_, mb_w, mb_.y - 1, true, picture_.quant);
  }
  if (filtered) filter_row(frame_, mb_w, end_row - 1, false, picture_.quant);
  return true;
}

bool Decoder::read_macroblock() {
  if (mbs_left_ == 0) return false;
  if (!has_macroblock_) {
    mb_.x = mb_.y = 0;
  } else if (++mb_.x == sequence_.mb_w()) {
    mb_.x = 0;
    ++mb_.y;
  }
  // The position has to be set first, as the reader finds its neighbours and flags by it. A
  // failure sets the count to 0, so further calls fail until a new picture starts.
  has_macroblock_ = reader_.read(bits_, mb_);
  mbs_left_ = has_macroblock_ ? mbs_left_ - 1 : 0;
  return has_macroblock_;
}

void Decoder::draw_levels() {
#pragma GCC unroll 6
  for (int block = 0; block < kBlocks; ++block) {
    const auto [plane, x, y] = kPlaces[block];
    transform_to_pixels(
        mb_.levels[block], mb_.blocks_with_ac & pattern_bit(block), mb_.dequantiser, picture_.intra_offset,
        frame_.at(plane, mb_.x * side(plane) + x, mb_.y * side(plane) + y), frame_.stride(plane));
  }
}

// The store holds a single row of macroblocks, so mb_.y plays no part in the place.
int16_t* Decoder::residuals(int plane, int mb_x) const {
  const int line = plane == 0 ? kLinesAbove : kChromaLine;
  return &residuals_[line * residual_stride_ + (plane == 2 ? frame_.chroma_width : 0) + mb_x * side(plane)];
}

void Decoder::store_residuals() {
#pragma GCC unroll 6
  for (int block = 0; block < kBlocks; ++block) {
    const auto [plane, x, y] = kPlaces[block];
    transform_to_residuals(mb_.levels[block], mb_.blocks_with_ac & pattern_bit(block), mb_.dequantiser,
                           residuals(plane, mb_.x) + y * residual_stride_ + x, residual_stride_);
  }
}

void Decoder::draw_macroblock() {
  for (int plane = 0; plane < kPlanes; ++plane) {
    draw_residuals(residuals(plane, mb_.x), residual_stride_, side(plane), side(plane), picture_.intra_offset,
                   frame_.at(plane, mb_.x * side(plane), mb_.y * side(plane)), frame_.stride(plane));
  }
}

// Vertical edges come first, so a macroblock's horizontal edges wait for its right neighbour.
void Decoder::smooth_macroblock() {
  if (picture_.overlap == Overlap::kNone) return;
  OverlapFlags& flags = overlap_flags_[mb_.x];
  // The old flags.own still belongs to the row above and is read before the assignment replaces
  // it. The first row of a slice has no row above to smooth with.
  flags = {.above = mb_.y > slice_row_ && flags.own, .own = mb_.overlap};
  if (flags.own) {
    const bool to_left = mb_.x > 0 && overlap_flags_[mb_.x - 1].own;
#pragma GCC unroll 6
    for (const auto [plane, x, y] : kPlaces) {
      if (x > 0 || to_left) {
        smooth_vertical_edge(residuals(plane, mb_.x) + y * residual_stride_ + x, residual_stride_);
      }
    }
  }
  // The left neighbour is complete now: this macroblock's left edge was the last to change its
  // columns. The last one in a row has nobody to wait for and finishes at once.
  if (mb_.x > 0) finish_smoothing(mb_.x - 1);
  if (mb_.x + 1 == sequence_.mb_w()) finish_smoothing(mb_.x);
}

void Decoder::finish_smoothing(int mb_x) {
  const ptrdiff_t stride = residual_stride_;
  const OverlapFlags flags = overlap_flags_[mb_x];
  const int lines_above = flags.own && flags.above ? kLinesAbove : 0;
  if (flags.own) {
#pragma GCC unroll 6
    for (const auto [plane, x, y] : kPlaces) {
      if (y > 0 || flags.above) smooth_horizontal_edge(residuals(plane, mb_x) + y * stride + x, stride);
    }
  }
#pragma GCC unroll 3
  for (int plane = 0; plane < kPlanes; ++plane) {
    int16_t* const own = residuals(plane, mb_x);
    const int size = side(plane);
    draw_residuals(own - lines_above * stride, stride, size, size + lines_above, picture_.intra_offset,
                   frame_.at(plane, mb_x * size, mb_.y * size - lines_above), frame_.stride(plane));
    // The last lines, 14 and 15 in luma, move to -2 and -1 for the row below to smooth against.
    // This must follow the drawing, which may still need the old lines there, and precede the next
    // row's residuals.
    for (int y = -kLinesAbove; y < 0; ++y) {
      std::memcpy(own + y * stride, own + (size + y) * stride, size * sizeof *own);
    }
  }
}

void Decoder::filter_complete_rows() {
  // A row counts once its last macroblock has been read: in a picture 20 wide, x 19 in row 3 gives
  // 4 rows and x 18 gives 3.
  const int rows = has_macroblock_ ? mb_.y + (mb_.x + 1 == sequence_.mb_w()) : 0;
  filter_rows(frame_, sequence_.mb_w(), 0, rows, picture_.quant);
}

}  // namespace kpix::vc1
