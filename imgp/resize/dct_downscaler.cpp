// The DCT-domain downscaler's buffers, the road of each plane through them, and its threads.
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "common/arithmetic.hpp"
#include "common/memory.hpp"
#include "imgp/conv/kimgp_conv_kernels.h"
#include "imgp/resize/box.hpp"
#include "imgp/resize/dct.hpp"

namespace kpix::imgp::resize::dct {
namespace {

// Sets up, runs and frees the downscaling of a YUV picture with paired chroma, or of packed RGBA.
// Set-up checks the sizes, then fills the context with zeroed buffers, a block layout and
// matrices. With a box mode, an exact ratio of 2 or 4 is averaged straight into the destination,
// while other ratios are averaged and then reduced by the transform. Mode 0 uses the transform
// alone. RGBA is split into planes, three of which are reduced in parallel and packed again. The
// order is layout, set-up, any number of runs, tear-down.
constexpr int kRgbPlanes = 3;
constexpr int kBoxAlignment = 32;

// Runs `work` on a thread of its own until the end of the scope, or at once if there is none to be had.
template <class Work>
class Worker {
 public:
  // The thread gets the address of this object, hence the ban on copies. If no thread can be
  // created, the work runs inside the constructor and is finished before the rest of the scope
  // begins.
  explicit Worker(Work work) : work_(work) {
    is_started_ = pthread_create(&thread_, nullptr, run, this) == 0;
    if (is_started_) return;
    std::fputs(" err \n ", stdout);
    work_();
  }
  Worker(const Worker&) = delete;
  ~Worker() {
    // The join keeps work_, and the locals declared before the worker that it refers to, alive
    // until the thread is done.
    if (is_started_) pthread_join(thread_, nullptr);
  }

 private:
  static void* run(void* self) {
    static_cast<Worker*>(self)->work_();
    return nullptr;
  }

  Work work_;
  pthread_t thread_;
  bool is_started_;
};

// Repeats the last unit of each row to the right and the last row downwards; `bytes` is the used
// width in bytes. A plane without one whole unit or one row is left alone, as it has nothing to
// repeat.
void pad_edges(uint8_t* plane, Unit unit, int bytes, int h, ptrdiff_t stride, int rows) {
  if (bytes < unit.bytes || h < 1) return;
  // Only whole units are filled: with pairs, 6 used bytes and a stride of 9, the end is 8 and the
  // ninth byte stays as it was.
  const ptrdiff_t end = bytes + (stride - bytes) / unit.bytes * unit.bytes;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = plane + y * stride;
    if (y >= h) {
      // The row above is already padded, so the rows have to be handled from top to bottom.
      std::memcpy(row, row - stride, stride / unit.bytes * unit.bytes);
    } else {
      for (ptrdiff_t x = bytes; x < end; ++x) row[x] = row[x - unit.bytes];
    }
  }
}

// Pictures with chroma pairs keep their strides if the layout is neither of the two known values.
// In the tile layout, 1366x1080 gets a stride of 1408, 1088 luma rows and 544 chroma rows.
void lay_out(kimgp_image& picture, int layout, bool is_source) {
  const int w = picture.w[0], h = picture.h[0];
  if (picture.fmt == KIMGP_FMT_YUV420) {
    for (int k = 0; k < 3; ++k) {
      picture.stride[k] = round_up(picture.w[k], kMacroblock.w);
      picture.buf_h[k] = round_up(picture.h[k], kMacroblock.h);
    }
  } else if (has_chroma_pairs(picture.fmt) && (layout == kTileLayout || layout == kMacroblockLayout)) {
    // In the macroblock layout the source counts as unpadded, with a stride equal to its width;
    // only the destination is rounded up to 16.
    const Size block = layout == kTileLayout ? kTileBlock : is_source ? Size{1, 1} : kMacroblock;
    picture.w[1] = w >> 1;
    picture.h[1] = h >> 1;
    picture.stride[0] = round_up(w, block.w);
    // This is in bytes: a row of pairs takes as many as a luma row, plus one if that number is
    // odd.
    picture.stride[1] = round_up(picture.stride[0], 2);
    picture.buf_h[0] = round_up(h, block.h);
    picture.buf_h[1] = round_up(h >> 1, std::min(block.h, kMacroblock.h));
  }
}

// For paired chroma the width counts pairs but the stride counts bytes, so the stride is halved
// before the comparison.
bool holds_plane(const kimgp_image& picture, int plane) {
  const int unit = has_chroma_pairs(picture.fmt) ? plane + 1 : 1;
  return !size_of(picture, plane).is_empty() && picture.w[plane] <= picture.stride[plane] / unit &&
         picture.h[plane] <= picture.buf_h[plane];
}

bool is_usable(const kimgp_image& src, const kimgp_image& dst, int mode) {
  if (!has_chroma_pairs(src.fmt) || (mode != 0 && mode != 2 && mode != 4)) return false;
  if (dst.fmt == KIMGP_FMT_YUV420 ? !holds_plane(dst, 2) : !has_chroma_pairs(dst.fmt)) return false;
  return holds_plane(src, kLuma) && holds_plane(src, kChroma) && holds_plane(dst, kLuma) &&
         holds_plane(dst, kChroma);
}

// The source plane with its padding, in units, after the box average if there is one.
Size boxed_size(const kimgp_image& src, int mode, int plane) {
  const int factor = std::max(mode, 1);
  // A stride of 1920 in mode 4 gives 480 luma samples, or 240 chroma pairs after the shift.
  return {src.stride[plane] / factor >> plane, src.buf_h[plane] / factor};
}

// Widened before the multiplication, so that the product of two large sides does not overflow int.
uint64_t area_of(Size size) { return uint64_t{1} * size.w * size.h; }

// Cleared, so that no part of a picture depends on what the heap held.
template <class T>
bool allocate(T*& member, uint64_t count) {
  // The member changes only on success; it then owns the block until tear_down frees it.
  AlignedBlock<T> block;
  if (!block.allocate(count)) return false;
  member = block.release();
  return true;
}

// One 4x4 sub-block for each that covers a block: 3 across and 3 down make 144.
uint64_t gather_bytes(const Context& ctx, int plane) { return kArea * ctx.sub_x[plane] * ctx.sub_y[plane]; }

// Stops at the first failure and leaves what it has obtained in the context and the tables, where
// tear_down finds it.
bool allocate_transform(Context& ctx, int luma_planes, Table* left, Table* right) {
  for (int k = 0; k < luma_planes; ++k) {
    // Room enough to keep the threads' accumulators on cache lines of their own.
    if (!allocate(ctx.gather[k], gather_bytes(ctx, kLuma)) || !allocate(ctx.coef[k], 2 * kArea)) return false;
  }
  // Both planes' blocks go into the same three lists. For RGBA the chroma count is 0, because the
  // context was cleared and only luma was planned.
  const uint64_t blocks = block_count(ctx, kLuma) + block_count(ctx, kChroma);
  if (!allocate(ctx.gather_uv, std::max(gather_bytes(ctx, kLuma), gather_bytes(ctx, kChroma))) ||
      !allocate(ctx.coef_uv, kArea) || !allocate(ctx.blk_kind, blocks) || !allocate(ctx.blk_x, blocks) ||
      !allocate(ctx.blk_y, blocks) ||
      get_mem3Dint16(left, table_kinds(ctx), std::max(ctx.sub_y[kLuma], ctx.sub_y[kChroma])) != KIMGP_OK ||
      get_mem3Dint16(right, table_kinds(ctx), std::max(ctx.sub_x[kLuma], ctx.sub_x[kChroma])) != KIMGP_OK) {
    return false;
  }
  // These two calls write into the lists and tables allocated above, so they come last.
  split_settings(&ctx);
  make_shiftmatrix(*left, *right, &ctx);
  return true;
}

void choose_box(Context& ctx, const kimgp_image& src, const kimgp_image& dst) {
  if (dst.csc_std == kTileLayout) {
    // The average runs over the full stride and row count, so padding beside or below the picture
    // must first be filled with its edges.
    ctx.need_pad = src.w[0] != src.stride[0] || src.h[0] != src.buf_h[0];
  } else {
    // With a stride such as 1366, which 32 does not divide, mode 4 uses Box::k4x4 in place of
    // Box::k4x4EvenRows.
    ctx.unaligned = src.stride[0] % kBoxAlignment != 0;
    ctx.aligned_w = src.stride[0] / kBoxAlignment * kBoxAlignment;
  }
}

bool has_ratio(const kimgp_image& src, const kimgp_image& dst, int64_t ratio) {
  return src.w[0] == ratio * dst.w[0] && src.h[0] == ratio * dst.h[0];
}

bool set_up(const kimgp_image* pics, Context& ctx, Table* left, Table* right, int mode) {
  const kimgp_image &src = pics[0], &dst = pics[1];
  if (!is_usable(src, dst, mode)) return false;
  // algorithm_settings reads the mode from the context, so it is stored before that call.
  ctx.mode = mode;
  // Two bytes for each pair: the size fits the interleaved pre_uv as well as the two separate
  // planes in uv_in.
  const uint64_t chroma_bytes = 2 * area_of(boxed_size(src, mode, kChroma));
  if (mode != 0) {
    choose_box(ctx, src, dst);
    ctx.exact = has_ratio(src, dst, 2) || has_ratio(src, dst, 4);
    if (ctx.exact) {
      // An exact ratio needs no transform, but the mode must match it: halving in mode 4 is
      // refused. Only a three-plane destination needs a buffer, for the pairs before they are
      // split.
      return has_ratio(src, dst, mode) && (dst.fmt != KIMGP_FMT_YUV420 || allocate(ctx.pre_uv, chroma_bytes));
    }
    if (!allocate(ctx.pre_y, area_of(boxed_size(src, mode, kLuma))) || !allocate(ctx.pre_uv, chroma_bytes)) {
      return false;
    }
  }
  algorithm_settings(pics, &ctx);
  for (const int plane : {kLuma, kChroma}) {
    // plan_plane reports a ratio out of range by leaving the plane without blocks.
    if (block_count(ctx, plane) == 0 || ctx.in_stride[plane] < 1 || ctx.in_rows[plane] < 1) return false;
  }
  return allocate_transform(ctx, 1, left, right) && allocate(ctx.uv_in, chroma_bytes) &&
         allocate(ctx.uv_out, area_of({dst.stride[1], dst.buf_h[1]}));
}

// The array holds the packed input, the packed output, the planar input and the planar output, in
// that order. The colour planes share one plan, kept in the luma slot.
bool set_up_rgba(const kimgp_image* pics, Context& ctx, Table* left, Table* right) {
  const kimgp_image &planes_in = pics[2], &planes_out = pics[3];
  if (pics[0].w[0] > planes_in.w[0] || pics[0].h[0] > planes_in.h[0] ||
      planes_in.w[0] > planes_in.stride[0] || planes_out.w[0] > pics[1].w[0] ||
      planes_out.h[0] > pics[1].h[0] || !holds_plane(planes_out, kLuma)) {
    return false;
  }
  ctx.in_stride[kLuma] = planes_in.stride[0];
  ctx.in_rows[kLuma] = planes_in.h[0];
  ctx.out_stride[kLuma] = planes_out.stride[0];
  ctx.out_rows[kLuma] = planes_out.buf_h[0];
  plan_plane(ctx, kLuma, size_of(planes_in), size_of(planes_out));
  return block_count(ctx, kLuma) > 0 && allocate_transform(ctx, kRgbPlanes, left, right);
}

int tear_down(Context& ctx, Table left, Table right) {
  // The caller's tables may be those of an earlier tear-down.
  if (ctx.blk_y) {
    // blk_y is the last buffer obtained before the tables, so without it this context has no
    // tables to free. The number of kinds comes from the context, which is why it is cleared only
    // afterwards.
    free_table(left, table_kinds(ctx));
    free_table(right, table_kinds(ctx));
  }
  for (void* block : std::initializer_list<void*>{
           ctx.uv_in, ctx.uv_out, ctx.coef[0], ctx.coef[1], ctx.coef[2], ctx.coef_uv, ctx.blk_kind, ctx.blk_x,
           ctx.blk_y, ctx.gather[0], ctx.gather[1], ctx.gather[2], ctx.gather_uv, ctx.pre_y, ctx.pre_uv}) {
    kcmn_mfree_align32(block);
  }
  // With a cleared context, a further tear-down leaves the tables alone and a run returns an
  // error.
  ctx = {};
  return KIMGP_OK;
}

template <class SetUp>
int initialise(Context& ctx, Table* left, Table* right, SetUp set_up) {
  // Nothing is freed here, so a context that still holds buffers has to be torn down before it is
  // set up again.
  ctx = {};
  *left = *right = nullptr;
  if (set_up()) return KIMGP_OK;
  // The exchange leaves the caller with null tables instead of pointers to freed ones.
  tear_down(ctx, std::exchange(*left, nullptr), std::exchange(*right, nullptr));
  return KIMGP_ERR_ARG;
}

// One picture on its way through the downscaler.
struct Run {
  const kimgp_image& src;
  const kimgp_image& dst;
  Context& ctx;
  Table left;
  Table right;

  // Whether the source's first chroma component is the destination's second.
  bool swaps_chroma() const { return (src.fmt == KIMGP_FMT_NV21) != (dst.fmt == KIMGP_FMT_NV21); }

  void box(int plane, Size size, uint8_t* out, ptrdiff_t stride) const {
    const Box kind = ctx.mode == 2 ? Box::k2x2 : ctx.exact || ctx.unaligned ? Box::k4x4 : Box::k4x4EvenRows;
    reduce_box(kind, plane == kLuma ? k8b : k8b8b, plane_of(src, plane), size, out, stride);
  }

  // As much of the boxed source as a plane of the destination has room for.
  Size box_output(int plane) const {
    // Plane 2 takes its size from the source's single chroma plane.
    const Size boxed = boxed_size(src, ctx.mode, std::min(plane, kChroma));
    const int room = has_chroma_pairs(dst.fmt) ? dst.stride[plane] >> plane : dst.stride[plane];
    return {std::min(boxed.w, room), std::min(boxed.h, dst.buf_h[plane])};
  }

  void box_only() const {
    box(kLuma, box_output(kLuma), dst.plane[0], dst.stride[0]);
    Size size = box_output(kChroma);
    if (dst.fmt == KIMGP_FMT_YUV420) {
      // One call unpacks both planes, so the smaller room of the two applies to both.
      size = {std::min(size.w, box_output(2).w), std::min(size.h, box_output(2).h)};
      box(kChroma, size, ctx.pre_uv, 2 * size.w);
      // From NV21 to three planes, the first component goes to plane 2 and the second to plane 1.
      const int first = 1 + swaps_chroma(), second = 2 - swaps_chroma();
      kimgp_csc_8b8b_unpck(ctx.pre_uv, 2 * size.w, size.h, 2 * size.w, dst.stride[first], dst.stride[second],
                           dst.plane[first], dst.plane[second]);
      return;
    }
    box(kChroma, size, dst.plane[1], dst.stride[1]);
    const Plane pairs = plane_of(dst, 1);
    // The box average keeps the source's order within a pair, so the swap is done in place
    // afterwards.
    for (int y = 0; swaps_chroma() && y < size.h; ++y) swap_pairs(pairs.row(y), size.w, pairs.row(y));
  }

  void luma() const {
    const Size boxed = boxed_size(src, ctx.mode, kLuma);
    if (ctx.mode != 0) box(kLuma, boxed, ctx.pre_y, boxed.w);
    // Rows in pre_y lie as far apart as in_stride says, since both are the source's stride divided
    // by the same factor.
    dct_downscaling(ctx.mode != 0 ? ctx.pre_y : src.plane[0], dst.plane[0], &ctx, left, right, kLuma);
  }

  void split_chroma(uint8_t* first, uint8_t* second) const {
    const Size boxed = boxed_size(src, ctx.mode, kChroma);
    if (ctx.mode != 0) {
      box(kChroma, boxed, ctx.pre_uv, 2 * boxed.w);
      kimgp_csc_8b8b_unpck(ctx.pre_uv, 2 * boxed.w, boxed.h, 2 * boxed.w, boxed.w, boxed.w, first, second);
      return;
    }
    kimgp_csc_8b8b_unpck(src.plane[1], 2 * src.w[1], src.h[1], src.stride[1], boxed.w, boxed.w, first,
                         second);
    // The last blocks may reach beyond the width.
    for (uint8_t* plane : {first, second}) padding_edge_y(plane, src.w[1], src.h[1], boxed.w, src.h[1]);
  }

  void chroma() const {
    uint8_t* in[] = {ctx.uv_in, ctx.uv_in + area_of(boxed_size(src, ctx.mode, kChroma))};
    // Any swap happens here, on the way in: in[0] receives the component that the destination
    // stores first, so the steps below need not know the source's order.
    split_chroma(in[swaps_chroma()], in[!swaps_chroma()]);
    if (dst.fmt == KIMGP_FMT_YUV420) {
      for (const int k : {1, 2}) {
        reduce_plane(in[k - 1], dst.plane[k], {dst.stride[k], dst.buf_h[k]}, ctx, left, right, kChroma);
      }
      return;
    }
    const int stride = ctx.out_stride[kChroma];
    uint8_t* out[] = {ctx.uv_out, ctx.uv_out + area_of({stride, dst.buf_h[1]})};
    for (const int k : {0, 1}) dct_downscaling(in[k], out[k], &ctx, left, right, kChroma);
    // The reduced planes may extend past the picture, as outputs are rounded up to whole blocks of
    // 4; only the real width and height are interleaved.
    kimgp_csc_8b8b_pck(out[0], out[1], dst.w[1], dst.h[1], stride, stride, dst.stride[1], dst.plane[1]);
  }
};

}  // namespace
}  // namespace kpix::imgp::resize::dct

using namespace kpix::imgp::resize;
using namespace kpix::imgp::resize::dct;

void padding_edge_y(uint8_t* plane, int32_t w, int32_t h, int32_t stride, int32_t rows) {
  pad_edges(plane, k8b, w, h, stride, rows);
}

void padding_edge_uv(uint8_t* plane, int32_t w_bytes, int32_t h, int32_t stride, int32_t rows) {
  pad_edges(plane, k8b8b, w_bytes, h, stride, rows);
}

int kimgp_rsz_new_set_img(kimgp_image* pics) {
  for (const int k : {0, 1}) lay_out(pics[k], pics[1].csc_std, k == 0);
  return KIMGP_OK;
}

int kimgp_rsz_new_init(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t**** left_out, int16_t**** right_out,
                       int32_t mode) {
  return initialise(*ctx, left_out, right_out, [&] { return set_up(pics, *ctx, left_out, right_out, mode); });
}

int kimgp_rsz_new(kimgp_image* src, const kimgp_image* dst, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                  int16_t*** right) {
  // An exact set-up has no uv_in and the others do, so a context with neither has not been set up.
  if (!ctx->exact && !ctx->uv_in) return KIMGP_ERR_ARG;
  // This writes into the caller's source buffer, and has to finish before the threads start
  // reading it.
  if (ctx->need_pad) {
    padding_edge_y(src->plane[0], src->w[0], src->h[0], src->stride[0], src->buf_h[0]);
    padding_edge_uv(src->plane[1], 2 * src->w[1], src->h[1], src->stride[1], src->buf_h[1]);
  }
  const Run run{*src, *dst, *ctx, left, right};
  if (ctx->exact) {
    run.box_only();
  } else if (ctx->mode == 0) {
    run.luma();
    run.chroma();
  } else {
    // Luma goes through pre_y, and chroma through pre_uv, uv_in and uv_out. The worker is joined
    // at the end of this branch, while `run` still exists.
    const Worker chroma([&] { run.chroma(); });
    run.luma();
  }
  return KIMGP_OK;
}

int kimgp_rsz_new_deinit(const kimgp_image*, kimgp_rsz_new_ctx* ctx, int16_t*** left, int16_t*** right) {
  return tear_down(*ctx, left, right);
}

int kimgp_rsz_new_rgba8888_init(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t**** left_out,
                                int16_t**** right_out) {
  return initialise(*ctx, left_out, right_out, [&] { return set_up_rgba(pics, *ctx, left_out, right_out); });
}

int kimgp_rsz_new_rgba8888(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t*** left, int16_t*** right) {
  // The YUV set-up allocates only the first of these buffers, so the third shows that the context
  // was set up for RGBA.
  if (!ctx->gather[kRgbPlanes - 1]) return KIMGP_ERR_ARG;
  kimgp_csc_8b8b8b8b_unpack(&pics[0], &pics[2]);
  const auto reduction = [=](int k) {
    // The inner lambda holds its own copy of k, because the thread uses it after this call has
    // returned.
    return [=] { dct_downscaling_rgba8888(pics[2].plane[k], pics[3].plane[k], ctx, left, right, k); };
  };
  {
    // Both workers are joined at the closing brace, so the packing below finds three finished
    // planes.
    const Worker second(reduction(1)), third(reduction(2));
    reduction(0)();
  }
  kimgp_csc_8b8b8b8b_pack(&pics[3], &pics[1]);
  return KIMGP_OK;
}

int kimgp_rsz_new_rgba8888_deinit(kimgp_image*, kimgp_rsz_new_ctx* ctx, int16_t*** left, int16_t*** right) {
  return tear_down(*ctx, left, right);
}
