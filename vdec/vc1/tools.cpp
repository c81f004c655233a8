// The exported stages and kernels, over the decoder's own.
#include "vdec/support/wmv_edge_filter.hpp"
#include "vdec/vc1/decoder.hpp"
#include "vdec/vc1/filters.hpp"

using namespace kpix;
using namespace kpix::vc1;

namespace {

constexpr int kFailed = -1;
constexpr int kSegment = 4;
constexpr int kSmoothedOffset = 128;

// Without a decoder or a current macroblock the stage is skipped, and the caller gets no sign of
// it.
void run_on_macroblock(void* instance, void (Decoder::*stage)()) {
  if (Decoder* decoder = handle_cast<Decoder>(instance); decoder && decoder->has_macroblock()) {
    (decoder->*stage)();
  }
}

// The header call must fit the sequence's profile; a mismatch fails before the decoder's state is
// touched. All error codes become -1 here.
int start_picture(void* instance, bool advanced) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder && decoder->sequence().advanced == advanced && decoder->start_picture() == KPIXCD_OK
             ? 0
             : kFailed;
}

// Memory seen from an edge, whichever way that runs.
template <class T>
struct EdgeView {
  T& at(int line, int distance) const { return first[line * along + distance * across]; }

  T* first;
  ptrdiff_t along;
  ptrdiff_t across;
};

void smooth_blocks(EdgeView<uint8_t> pixels, EdgeView<int16_t> before, EdgeView<int16_t> after) {
  const auto residual = [&](int line, int distance) -> int16_t& {
    // The block before the edge is addressed from its own first sample, so distance -2 is its
    // index 6 and -1 its index 7.
    return distance < 0 ? before.at(line, 8 + distance) : after.at(line, distance);
  };
  int16_t tile[4 * 8];
  // Either direction is copied into four rows of eight, two on each side, so that the one
  // horizontal kernel serves both.
  for (int i = 0; i < 4 * 8; ++i) tile[i] = residual(i % 8, i / 8 - 2);
  smooth_horizontal_edge(tile + 2 * 8, 8);
  for (int i = 0; i < 4 * 8; ++i) {
    residual(i % 8, i / 8 - 2) = tile[i];
    pixels.at(i % 8, i / 8 - 2) = clip_u8(tile[i] + kSmoothedOffset);
  }
}

// The filter takes eight lines at once; flat ones, which it leaves alone, make up the number.
bool filter_lines(EdgeView<uint8_t> pixels, int lines, int quant) {
  uint8_t tile[8 * 8] = {};
  const EdgeView<uint8_t> copy{tile + 4 * 8, 1, 8};
  // Four samples on each side of the edge go in, distances -4 to 3, with the edge between rows 3
  // and 4 of the tile.
  for (int i = 0; i < 8 * lines; ++i) copy.at(i / 8, i % 8 - 4) = pixels.at(i / 8, i % 8 - 4);
  // A single line has to decide for itself, as the third line of its group is just the flat
  // filling.
  const auto decider = lines == kSegment ? wmv::Decider::kThirdOfFour : wmv::Decider::kEachLine;
  const bool qualified = wmv::filter_horizontal_edge(copy.first, 8, 8, quant, decider);
  // Distances -1 and 0 alone are written back, the two samples that touch the edge.
  for (int i = 0; i < 2 * lines; ++i) pixels.at(i / 2, i % 2 - 1) = copy.at(i / 2, i % 2 - 1);
  return qualified;
}

void filter_segments(EdgeView<uint8_t> pixels, int mask, int quant) {
  for (int i = 0; mask >> i; ++i) {
    if (mask >> i & 1) {
      filter_lines({&pixels.at(i * kSegment, 0), pixels.along, pixels.across}, kSegment, quant);
    }
  }
}

}  // namespace

int find_chunk_length(const uint8_t* data, int from, int len) {
  // The search starts one byte after from, so that a start code at from itself is not found again.
  // A negative from searches from the first byte.
  return static_cast<int>(find_start_code(bytes_of(data, len), from < 0 ? 0 : static_cast<size_t>(from) + 1));
}

int kvc1td_bsr_flush_ap(kcmn_bsr* r, int nbytes) {
  // Bits still in the buffer are dropped. The loop counts bits gained, not bytes passed, and takes
  // at most four bytes; a single one is enough for success.
  r->bit_buf = 0;
  r->bit_count = 0;
  while (r->bit_count < 8 * std::min(nbytes, 4) && r->len > 0 && r->cur <= r->last) take_unescaped_byte(*r);
  return r->bit_count > 0 ? 0 : kFailed;
}

int kvc1td_bsr_flush_smp(kcmn_bsr* r, int nbytes) { return kcmn_bsr_flush(r, nbytes); }

void kvc1td_bsr_skip_to_align(kcmn_bsr* r) {
  // The refill function tells whether the stream is escaped.
  const bool escaped = r->refill == kvc1td_bsr_flush_ap;
  const auto zeros_before = [&](const uint8_t* at) {
    return at == r->start || at[-1] != 0 ? 0 : at - 1 == r->start || at[-2] != 0 ? 1 : 2;
  };
  // Whole unread bytes go back to the stream and the rest of a partly read one is dropped: 19 bits
  // return two bytes and lose three bits. An escape byte after two zeros was not part of the
  // buffer, so stepping over it does not count.
  for (int bytes = r->bit_count / 8; bytes > 0 && r->cur > r->start;) {
    --r->cur;
    if (!escaped || *r->cur != kEmulationPrevention || zeros_before(r->cur) < 2) --bytes;
  }
  // The zeros before the new position have to be known again, or an escape byte that follows them
  // would be taken for data.
  if (escaped) r->refill_state = zeros_before(r->cur);
  r->bit_buf = 0;
  r->bit_count = 0;
}

int kvc1td_set_unit(void* instance, const uint8_t* data, int len) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder ? decoder->set_unit(bytes_of(data, len)) : KPIXCD_ERR_ARG;
}

const kpixc_frmbuf* kvc1td_get_frame(void* instance) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  // The frame stays the decoder's own, and there is none to return until its planes have been
  // allocated.
  return decoder && decoder->frame().plane[0] ? &decoder->frame() : nullptr;
}

int kvc1td_vld_slh(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder ? decoder->take_sequence_header() : KPIXCD_ERR_ARG;
}

int kvc1td_vld_elh(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder ? decoder->take_entry_point() : KPIXCD_ERR_ARG;
}

int kvc1td_vld_plh_ap(void* instance) { return start_picture(instance, true); }

int kvc1td_vld_plh(void* instance) { return start_picture(instance, false); }

int kvc1td_dec_frm(void* instance, void*) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  // The rows come out unfiltered, which leaves the loop filter to kvc1td_df. Once a picture has no
  // macroblocks left, a further call fails.
  return decoder && decoder->has_macroblocks_left() && decoder->decode_rows(decoder->sequence().mb_h(), false)
             ? 0
             : kFailed;
}

int kvc1td_vld_mb(void* instance, void*) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder && decoder->read_macroblock() ? 0 : kFailed;
}

// Fills the residual store and leaves the frame alone. The pixels come from kvc1td_recon_mb, or
// from kvc1td_oltrans_mb, which draws as it finishes macroblocks and does nothing in a picture
// without overlap.
void kvc1td_itrans_mb(void* instance, void*) { run_on_macroblock(instance, &Decoder::store_residuals); }

void kvc1td_recon_mb(void* instance, void*) { run_on_macroblock(instance, &Decoder::draw_macroblock); }

void kvc1td_oltrans_mb(void* instance, void*) { run_on_macroblock(instance, &Decoder::smooth_macroblock); }

void kvc1td_oltrans_mb_ap(void* instance, void* state) { kvc1td_oltrans_mb(instance, state); }

void kvc1td_df(void* instance, void*) { run_on_macroblock(instance, &Decoder::filter_complete_rows); }

void end_prv_frm(void* instance) {
  if (Decoder* decoder = handle_cast<Decoder>(instance)) decoder->end_picture();
}

void kvc1td_dq_mb(int16_t* coef, int mquant, int intra, int halfqp, int uniform, int dc_step) {
  for (int block = 0; block < kBlocks; ++block) {
    // Blocks whose bit is not set in intra keep their levels unchanged.
    if (intra & pattern_bit(block)) {
      dequantise(coef + block * kBlockCoefficients, {mquant, halfqp, uniform != 0, dc_step});
    }
  }
}

void kvc1t_dq_mb(int16_t* coef, int mquant, int intra, int halfqp, int uniform, int dc_step) {
  kvc1td_dq_mb(coef, mquant, intra, halfqp, uniform, dc_step);
}

void kvc1t_itrans8x8(const int16_t* coef, int16_t* residual) {
  // The coefficients count as dequantised already, so the combined transform is given factors of
  // one.
  constexpr Dequantiser kTimesOne = {.quant = 0, .half_step = 1, .uniform = true, .dc_step = 1};
  transform_to_residuals(coef, true, kTimesOne, residual, 8);
}

void kvc1t_recon_mb_cpy8x8_coef(const int16_t* residual, int stride, uint8_t* dst, int offset) {
  draw_residuals(residual, 8, 8, 8, offset, dst, stride);
}

// The residuals are smoothed in place in both blocks, and the four pixels across the edge are
// rewritten from them.
void kvc1t_oltrans_vblk(uint8_t* pixels, int stride, int16_t* left, int16_t* right) {
  smooth_blocks({pixels, stride, 1}, {left, 8, 1}, {right, 8, 1});
}

void kvc1t_oltrans_hblk(uint8_t* pixels, int stride, int16_t* upper, int16_t* lower) {
  smooth_blocks({pixels, 1, stride}, {upper, 1, 8}, {lower, 1, 8});
}

void kvc1td_df_ib_frm(const kpixc_frmbuf* frame, int mb_h, int mb_w, int pquant) {
  filter_rows(*frame, mb_w, 0, mb_h, pquant);
}

void kvc1td_df_ib_frm_ap(const kpixc_frmbuf* frame, int rows, int mb_w, int pquant, int first_row) {
  // The last row of the range is filtered as if nothing lay below it, even when the picture goes
  // on.
  filter_rows(*frame, mb_w, first_row, rows, pquant);
}

int kvc1t_df_hor(uint8_t* pixels, int pquant, int stride) {
  // One line is too few for the group decision, so the result tells whether this very line
  // qualified.
  return filter_lines({pixels, 1, stride}, 1, pquant);
}

int kvc1t_df_ver(uint8_t* pixels, int pquant, int stride) {
  return filter_lines({pixels, stride, 1}, 1, pquant);
}

void kvc1t_df_hc4(uint8_t* pixels, int pquant, int stride) { kvc1td_df_hblk(pixels, 1, pquant, stride); }

void kvc1t_df_vc4(uint8_t* pixels, int pquant, int stride) { kvc1td_df_vblk(pixels, 1, pquant, stride); }

void kvc1t_df_hc4_ip_8pel(uint8_t* pixels, int pquant, int stride, int mask) {
  // Two segments make up the eight pixels, hence the two bits.
  kvc1td_df_hblk(pixels, mask & 0b11, pquant, stride);
}

void kvc1t_df_vc4_ip_8pel(uint8_t* pixels, int pquant, int stride, int mask) {
  kvc1td_df_vblk(pixels, mask & 0b11, pquant, stride);
}

void kvc1td_df_hblk(uint8_t* pixels, int mask, int pquant, int stride) {
  filter_segments({pixels, 1, stride}, mask & 0b1111, pquant);
}

void kvc1td_df_vblk(uint8_t* pixels, int mask, int pquant, int stride) {
  filter_segments({pixels, stride, 1}, mask & 0b1111, pquant);
}
