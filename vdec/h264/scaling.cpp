/*
 * Merges the scaling lists of a sequence and a picture parameter set into weights, and turns those
 * into dequantisation factors for one QP at a time. select() must run first: it settles the
 * weights and marks all factors as stale, after which factors() calls prepare() for a QP on its
 * first use. scale_luma_dc() shares none of that state and takes its factor from the caller.
 */
#include "vdec/h264/scaling.hpp"

#include <cstring>

#include "vdec/support/vectors.hpp"

namespace kpix::h264 {
namespace {

constexpr uint8_t kFlatWeight = 16;
constexpr int kIntra8x8List = 6;

// Table 7-2.
template <size_t N>
void choose_list(const k264td_scaling_lists& lists, int index, const uint8_t (&sent)[N],
                 const uint8_t* default_list, const uint8_t* fallback, uint8_t (&weights)[N]) {
  const uint8_t* chosen = lists.use_default_flag[index] ? default_list : sent;
  // The fallback may be `weights` itself, when a picture's list falls back to the sequence's, so
  // memcpy would not do.
  std::memmove(weights, lists.list_present_flag[index] ? chosen : fallback, N);
}

HWY_INLINE void hadamard(I32 (&v)[4]) {
  const I32 a = v[0] + v[1], b = v[0] - v[1], c = v[2] + v[3], d = v[2] - v[3];
  v[0] = a + c;
  v[1] = a - c;
  v[2] = b - d;
  v[3] = b + d;
}

}  // namespace

void Scaling::select(const k264td_sps& sps, const k264td_pps& pps) {
  const uint8_t* default_4x4 = k264t_tbl_dq_intra_default.at;
  const uint8_t* default_8x8 = k264t_tbl_dq8x8_intra_default.at;
  std::memset(weights_4x4_, kFlatWeight, sizeof weights_4x4_);
  std::memset(weights_8x8_, kFlatWeight, sizeof weights_8x8_);
  const uint8_t* fallback_4x4 = default_4x4;
  const uint8_t* fallback_8x8 = default_8x8;
  // The sequence's lists come first and the picture's override them. A set without a matrix
  // changes neither weights nor fallbacks.
  for (const k264td_scaling_lists* lists : {&sps.scaling, &pps.scaling}) {
    if (!lists->matrix_present_flag) continue;
    for (int plane = 0; plane < 3; ++plane) {
      // Later planes fall back to the plane before, so the order of this loop matters.
      choose_list(*lists, plane, lists->list_4x4[plane], default_4x4,
                  plane == 0 ? fallback_4x4 : weights_4x4_[plane - 1], weights_4x4_[plane]);
    }
    choose_list(*lists, kIntra8x8List, lists->list_8x8[0], default_8x8, fallback_8x8, weights_8x8_);
    fallback_4x4 = weights_4x4_[0];
    fallback_8x8 = weights_8x8_;
  }
  chroma_offsets_[0] = pps.chroma_qp_index_offset;
  chroma_offsets_[1] = pps.second_chroma_qp_index_offset;
  // Factors from the former weights must not be used again.
  ready_ = {};
}

void Scaling::prepare(int qp) {
  Factors& factors = factors_[qp];
  for (int plane = 0; plane < 3; ++plane) {
    const int plane_qp = plane == 0 ? qp : chroma_qp(qp, chroma_offsets_[plane - 1]);
    for (int i = 0; i < 16; ++i) {
      // Weights are in raster order and factors in zig-zag order. A weight of 16 and an adjustment
      // of 16 at QP 28 give 256 << 4 << 2 = 16384.
      const int at = kZigZag4x4[i];
      factors.blocks_4x4[plane][i] = factor_4x4(
          weights_4x4_[plane][at] * kNormAdjust4x4[plane_qp % kQpPerOctave][at], plane_qp / kQpPerOctave);
    }
  }
  for (int i = 0; i < 64; ++i) {
    const int at = kZigZag8x8[i];
    factors.luma_8x8[i] =
        factor_8x8(weights_8x8_[at] * kNormAdjust8x8[qp % kQpPerOctave][at], qp / kQpPerOctave);
  }
  ready_[qp] = true;
}

void scale_luma_dc(int16_t* dc, uint32_t factor) {
  I32 v[4];
  KPIX_UNROLL for (int i = 0; i < 4; ++i) v[i] = hn::PromoteTo(kI32, hn::LoadU(kHalfI16, dc + 4 * i));
  hadamard(v);
  // Turns columns into rows, so that the second pass works down the columns and the result is in
  // raster order.
  interleave<uint32_t, 2>(v);
  hadamard(v);
  // Takes back the two extra bits of factor_4x4.
  const I32 scale = hn::Set(kI32, static_cast<int32_t>(factor >> 2));
  KPIX_UNROLL for (I32& row : v) row = hn::ShiftRight<6>(row * scale + hn::Set(kI32, 32));
  KPIX_UNROLL for (int i = 0; i < 2; ++i) {
    hn::StoreU(hn::ConcatEven(kI16, hn::BitCast(kI16, v[2 * i + 1]), hn::BitCast(kI16, v[2 * i])), kI16,
               dc + 8 * i);
  }
}

}  // namespace kpix::h264
