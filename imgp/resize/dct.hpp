// What the stages of the DCT-domain downscaler share.
#pragma once

#include "imgp/resize/kimgp_rsz_dct.h"
#include "imgp/resize/plane.hpp"

namespace kpix::imgp::resize::dct {

using Context = kimgp_rsz_new_ctx;
using Table = int16_t***;

inline constexpr int kSide = 4;  // of an output block, a sub-block and a matrix
inline constexpr int kArea = kSide * kSide;
inline constexpr int kLuma = 0, kChroma = 1;

// The values of a destination's csc_std that choose a buffer layout, and what each pads to.
inline constexpr int kTileLayout = 0, kMacroblockLayout = 1;
inline constexpr Size kTileBlock{128, 32}, kMacroblock{16, 16};

inline Size blocks_of(const Context& ctx, int plane) {
  return {ctx.n_short_cols[plane] + ctx.n_long_cols[plane], ctx.n_short_rows[plane] + ctx.n_long_rows[plane]};
}

inline uint64_t block_count(const Context& ctx, int plane) {
  return uint64_t{1} * blocks_of(ctx, plane).w * blocks_of(ctx, plane).h;
}

// Everything of the plane's plan but its strides and row counts. It gets no blocks if a ratio is out of
// range.
void plan_plane(Context& ctx, int plane, Size from, Size to);

// Where the plane's matrices begin in the tables: chroma shares those of luma when they suit it.
int first_kind(const Context& ctx, int plane);

// How many kinds the tables hold.
int table_kinds(const Context& ctx);

void free_table(Table table, int kinds);

// `room` is the destination's stride and row count.
void reduce_plane(const uint8_t* src, uint8_t* dst, Size room, Context& ctx, Table left, Table right,
                  int plane);

}  // namespace kpix::imgp::resize::dct
