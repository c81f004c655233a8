// The operations that only move bytes: copies, turns, tiles, pairs, crop and padding.
#include <algorithm>
#include <vector>

#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/kimgp_conv_kernels.h"
#include "tests/imgp/conv/samples.hpp"

namespace kpix::test {
namespace {

// Calls visit(k, x, y, unit) for each sample of each plane.
template <class Visit>
void for_each_sample(const ExactImage& picture, Visit visit) {
  // Widths count samples, not bytes, so an interleaved pair is visited once with a unit of 2. A
  // plane of height 0 is passed over.
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < picture.h[k]; ++y) {
      for (int x = 0; x < picture.w[k]; ++x) visit(k, x, y, ExactImage::unit_bytes(picture.fmt, k));
    }
  }
}

// kimgp_rot runs the kernels of the four tables, so this reaches each of them.
TEST(Turn, MovesEverySampleOfEveryPixelSize) {
  for (const int format : {KIMGP_FMT_YUV400, KIMGP_FMT_YUV420, KIMGP_FMT_NV21, KIMGP_FMT_16B_210,
                           KIMGP_FMT_RGB888, KIMGP_FMT_ARGB8888}) {
    for (const auto& [width, height] : {std::pair{3, 2}, {32, 16}, {53, 37}}) {
      for (int rot = KIMGP_ROT_NONE; rot <= KIMGP_ROT_VERT; ++rot) {
        // A quarter turn exchanges the width and height of the output.
        const bool quarter = rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R;
        // Only odd widths get padding: 2 bytes if the second plane has two-byte units, otherwise
        // 3. The 2 keeps a plane of pairs at a whole number of units per row.
        const int padding = width % 2 && ExactImage::unit_bytes(format, 1) != 2 ? 3 : 2 * (width % 2);
        const ExactImage source(format, width, height, padding);
        ExactImage out(format, quarter ? height : width, quarter ? width : height, padding, 2);
        // All three start with the same noise, so a byte written outside the turned picture shows
        // as a difference.
        ExactImage want = out, copy = out;
        for_each_sample(source, [&](int k, int x, int y, int unit) {
          // turned() works on the plane's own size in samples. The bytes of one unit then move
          // together and keep their order.
          const auto [column, row] = turned(rot, source.w[k], source.h[k], x, y);
          std::copy_n(&source.at(k, x * unit, y), unit, &want.at(k, column * unit, row));
        });
        EXPECT_EQ(kimgp_rot(&source, rot, &out), KIMGP_OK);
        EXPECT_TRUE(same_bytes(out, want)) << "code " << rot;
        // A copy must give the same picture as code 0, so `want` serves for both.
        if (rot != KIMGP_ROT_NONE || format >= KIMGP_FMT_RGB888) continue;
        EXPECT_EQ(kimgp_cpy(&source, &copy), KIMGP_OK);
        EXPECT_TRUE(same_bytes(copy, want));
      }
    }
  }
}

// How a kernel changes the number of samples: kThinRows keeps the even rows, kThinBoth the even
// rows and columns, and kDoubleRows writes each row twice.
enum class Reshape { kNone, kThinRows, kThinBoth, kDoubleRows };

// `unit` is the size of a sample in bytes and also picks the image format in the test. `rot` is
// the code for turned(), applied after the reshaping.
struct PlaneCase {
  const char* name;
  kimgp_plane_fn kernel;
  int unit, rot;
  Reshape reshape = Reshape::kNone;
};

// PrintToStringParamName makes this text part of the test's name, so names must be unique and hold
// only letters, digits and underscores.
void PrintTo(const PlaneCase& c, std::ostream* out) { *out << c.name; }

// Lists one copy and five turns for a unit size: TURNS(8b, 1) begins with cpy_8b and rot_8b_90l.
// The numbers 1 to 5 follow the order of the places in turned(). The expansion ends with a comma,
// so uses stand side by side without one.
#define TURNS(size, unit)                                       \
  {"cpy_" #size, kimgp_cpy_##size, unit, KIMGP_ROT_NONE},       \
      {"rot_" #size "_90l", kimgp_rot_##size##_90l, unit, 1},   \
      {"rot_" #size "_90r", kimgp_rot_##size##_90r, unit, 2},   \
      {"rot_" #size "_180", kimgp_rot_##size##_180, unit, 3},   \
      {"rot_" #size "_hori", kimgp_rot_##size##_hori, unit, 4}, \
      {"rot_" #size "_vert", kimgp_rot_##size##_vert, unit, 5},

const PlaneCase kPlaneCases[] = {
    TURNS(8b, 1) TURNS(16b, 2) TURNS(24b, 3)
        TURNS(32b, 4){"csc_1x2_to_1x1", kimgp_csc_1x2_to_1x1, 1, KIMGP_ROT_NONE, Reshape::kThinRows},
    {"csc_1x2_to_1x1_rot_90l", kimgp_csc_1x2_to_1x1_rot_90l, 1, KIMGP_ROT_90L, Reshape::kThinRows},
    {"csc_1x2_to_1x1_rot_90r", kimgp_csc_1x2_to_1x1_rot_90r, 1, KIMGP_ROT_90R, Reshape::kThinRows},
    {"csc_2x2_to_1x1", kimgp_csc_2x2_to_1x1, 1, KIMGP_ROT_NONE, Reshape::kThinBoth},
    {"csc_1x1_to_1x2", kimgp_csc_1x1_to_1x2, 1, KIMGP_ROT_NONE, Reshape::kDoubleRows},
};
#undef TURNS

class PlaneKernel : public testing::TestWithParam<PlaneCase> {};

// Each kernel called directly, on planes whose rows are padded differently and end where their allocation
// does.
TEST_P(PlaneKernel, PutsEachSampleWhereItsMappingSays) {
  const PlaneCase& c = GetParam();
  // Indexed by unit, which starts at 1, so entry 0 only fills the gap. The kernels move whole
  // units, so just the bytes per pixel matter.
  const int formats[] = {0, KIMGP_FMT_YUV400, KIMGP_FMT_RGB565, KIMGP_FMT_RGB888, KIMGP_FMT_RGBA8888};
  // The row thinners take even heights only.
  for (const auto& [width, height] : {std::pair{3, 2}, {8, 8}, {21, 6}, {53, 38}, {70, 37}}) {
    if (c.reshape == Reshape::kThinRows && height % 2) continue;
    // `across` and `down` are the size after reshaping but before turning.
    int across = width, down = height;
    if (c.reshape == Reshape::kThinRows) down = height / 2;
    // Rounded up, since the first of each two samples is the one kept: 21x6 gives 11x3.
    if (c.reshape == Reshape::kThinBoth) across = (width + 1) / 2, down = (height + 1) / 2;
    if (c.reshape == Reshape::kDoubleRows) down = 2 * height;
    const bool quarter = c.rot == KIMGP_ROT_90L || c.rot == KIMGP_ROT_90R;
    // kimgp_cpy_16b rounds an odd stride down.
    const int padding = c.unit == 2 ? 4 : 5;
    const ExactImage source(formats[c.unit], width, height, padding);
    // The output has 2 bytes less padding than the source, so mixing up the two strides shows, and
    // the padding stays even for two-byte units.
    ExactImage out(formats[c.unit], quarter ? down : across, quarter ? across : down, padding - 2, 2),
        want = out;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // A sample that is thinned out goes nowhere, a doubled one to two rows, and any other to
        // one place.
        std::vector<std::pair<int, int>> places;
        if (c.reshape == Reshape::kNone || (c.reshape == Reshape::kThinRows && y % 2 == 0)) {
          // Thinning rows with a left turn first makes 8x4 of 8x8, so sample (1, 6) becomes (1, 3)
          // and lands in column 3, row 8 - 1 - 1 = 6.
          places.push_back(turned(c.rot, across, down, x, c.reshape == Reshape::kNone ? y : y / 2));
        } else if (c.reshape == Reshape::kThinBoth && x % 2 == 0 && y % 2 == 0) {
          places.push_back({x / 2, y / 2});
        } else if (c.reshape == Reshape::kDoubleRows) {
          places = {{x, 2 * y}, {x, 2 * y + 1}};
        }
        for (const auto& [column, row] : places) {
          std::copy_n(&source.at(0, x * c.unit, y), c.unit, &want.at(0, column * c.unit, row));
        }
      }
    }
    c.kernel(source.plane[0], width, height, source.stride[0], out.stride[0], out.plane[0]);
    EXPECT_TRUE(same_bytes(out, want)) << width << "x" << height;
  }
}

INSTANTIATE_TEST_SUITE_P(Each, PlaneKernel, testing::ValuesIn(kPlaneCases),
                         testing::PrintToStringParamName());

TEST(Turn, AndCopyRefuseWhatTheyCannotMove) {
  constexpr int kNo = KIMGP_ERR_UNSUPPORTED;
  // Format, then the results of kimgp_cpy, of code 0 and of a half turn.
  const int rows[][4] = {{9, 0, 0, 0},     {11, kNo, kNo, kNo},  {12, 0, 0, kNo},      {13, 0, 0, kNo},
                         {14, 0, 0, kNo},  {101, kNo, kNo, kNo}, {300, kNo, kNo, kNo}, {400, kNo, 0, 0},
                         {599, kNo, 0, 0}, {600, kNo, kNo, kNo}};
  for (const auto [format, copy, plain, half_turn] : rows) {
    // The images have no size and no planes, so the answers rest on the format and the code alone.
    kimgp_image empty = {.fmt = format}, other = {.fmt = KIMGP_FMT_YUV420};
    EXPECT_EQ(kimgp_cpy(&empty, &empty), copy) << format;
    // Differing formats are reported as a bad argument even where the format itself, such as 11,
    // is unsupported.
    EXPECT_EQ(kimgp_cpy(&empty, &other), KIMGP_ERR_ARG);
    // A turn, unlike a copy, does not refuse an output marked with another format.
    EXPECT_EQ(kimgp_rot(&empty, KIMGP_ROT_NONE, &other), plain) << format;
    EXPECT_EQ(kimgp_rot(&empty, KIMGP_ROT_180, &other), half_turn) << format;
    for (const int rot : {-1, 6}) EXPECT_EQ(kimgp_rot(&other, rot, &other), KIMGP_ERR_ARG);
  }
}

TEST(Tiles, OfT64x32LieInGroupsOfFour) {
  // Height, x, y and the offset, in a plane 256 wide.
  const int rows[][4] = {{64, 64, 0, 2048},    {64, 0, 32, 4096},         {64, 128, 32, 8192},
                         {64, 192, 32, 10240}, {64, 129, 2, 12288 + 129}, {96, 0, 64, 16384},
                         {96, 128, 64, 20480}, {32, 192, 0, 6144}};
  // At height 64, (192, 32) is tile 1 of group 1, hence 8192 + 2048 = 10240. At height 96 the band
  // from row 64 has none below it, so (128, 64) is in group 1 * 2 + (128 >> 8) = 2 as tile 2,
  // hence 2 * 8192 + 2 * 2048 = 20480.
  for (const auto [height, x, y, offset] : rows) EXPECT_EQ(kimgp_get_tile_offset(256, height, x, y), offset);
}

TEST(Tiles, AreCopiedAndUnpackedIntoRows) {
  // Neither size is a multiple of any tile size below, so the last column and the last row of
  // tiles are cut in every layout.
  constexpr int kWidth = 202, kHeight = 67;
  // `slot` is the distance in bytes from one tile to the next. It equals columns * rows except for
  // 8x4 tiles, whose 32 bytes are followed by 32 that are skipped. `unpack` is null where a layout
  // has only a copying kernel.
  const struct {
    kimgp_tile_copy_kernel* copy;
    kimgp_tile_unpack_kernel* unpack;
    int columns, rows, slot;
  } layouts[] = {{kimgp_csc_copy_tiles_to_linear, kimgp_csc_unpack_tiles_to_linear, 64, 32, 2048},
                 {kimgp_csc_copy_16x16tiles_to_linear, nullptr, 16, 16, 256},
                 {kimgp_csc_copy_16x8tiles_to_linear, kimgp_csc_unpack_16x8tiles_to_linear, 16, 8, 128},
                 {kimgp_csc_copy_8x8tiles_to_linear, nullptr, 8, 8, 64},
                 {kimgp_csc_copy_8x4tiles_to_linear, nullptr, 8, 4, 64}};
  // Large enough for the layout that reaches furthest: 8x4 tiles need 26 * 17 slots of 64, which
  // is 28288 bytes.
  const Data tiles = noise(1 << 15, 7);
  for (const auto& [copy, unpack, columns, rows, slot] : layouts) {
    // Plane 0 takes the copied rows, and the two chroma planes, half as wide, take the unpacked
    // ones.
    ExactImage out(KIMGP_FMT_YUV422N, kWidth, kHeight, 3), want = out;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const int x = i % kWidth, y = i / kWidth,
                tile = y / rows * ((kWidth + columns - 1) / columns) + x / columns;
      // The smaller tiles simply follow each other along the rows of tiles. With 16x16 tiles, (20,
      // 17) is in tile 1 * 13 + 1 = 14, at 14 * 256 + 1 * 16 + 4 = 3604.
      want.at(0, x, y) = tiles[columns == 64 ? t64x32_offset(kWidth, kHeight, x, y)
                                             : tile * slot + y % rows * columns + x % columns];
      // Even bytes go to plane 1 and odd ones to plane 2. Without an unpacking kernel both planes
      // must keep their noise.
      if (unpack) want.at(1 + x % 2, x / 2, y) = want.at(0, x, y);
    }
    const kimgp_image& to = out;
    copy(tiles.data(), kWidth, kHeight, to.stride[0], to.plane[0]);
    if (unpack) unpack(tiles.data(), kWidth, kHeight, to.stride[1], to.plane[1], to.stride[2], to.plane[2]);
    EXPECT_TRUE(same_bytes(out, want)) << columns << "x" << rows;
  }
}

TEST(Pairs, AreSplitMergedAndSwapped) {
  Data bytes = hex("00 01 02 03 04 FF 10 11 12 13 14"), a(8, 0xAA), b(6, 0xBB), merged(10, 0xCC);
  // A row has 5 bytes, and the odd one at its end goes to the first output only, so `a` gets three
  // bytes and `b` two. FF lies between the rows and must not be moved, and the AA and BB that
  // remain mark gaps left alone.
  kimgp_csc_8b8b_unpck(bytes.data(), 5, 2, 6, 4, 3, a.data(), b.data());
  EXPECT_EQ(a + b, hex("00 02 04 AA 10 12 14 AA  01 03 BB 11 13 BB"));
  kimgp_csc_8b8b_pck(a.data(), b.data(), 2, 2, 4, 3, 5, merged.data());
  EXPECT_EQ(merged, hex("00 01 02 03 CC 10 11 12 13 CC"));
  // A width of 0 must change nothing.
  kimgp_csc_swap_8byte8(bytes.data(), 0, 3);
  // 3 by 3 is handled as one run of 9 bytes: 04 changes places with FF across the end of a row,
  // and the ninth byte, 14, has no partner and stays.
  kimgp_csc_swap_8byte8(bytes.data() + 2, 3, 3);
  EXPECT_EQ(bytes, hex("00 01 03 02 FF 04 11 10 13 12 14"));

  // More bytes than a 16-bit counter can hold.
  const Data long_row = noise(70000, 3);
  Data swapped = long_row;
  kimgp_csc_swap_8byte8(swapped.data(), 70000, 1);
  for (size_t i = 0; i < swapped.size(); ++i) ASSERT_EQ(swapped[i], long_row[i ^ 1]);
}

TEST(Channels, AreSeparatedAndPackedAgain) {
  for (const int padding : {0, 5}) {
    const ExactImage source(KIMGP_FMT_RGBA8888, 21, 3, 1);
    ExactImage channels(KIMGP_FMT_YUV444, 21, 3, 2), out(KIMGP_FMT_RGBA8888, 21, 3, padding, 2), want = out;
    // Both kernels are given channel planes with one common stride.
    channels.stride[1] = channels.stride[2] = channels.stride[0];
    kimgp_csc_8b8b8b8b_unpack(&source, &channels);
    // A stride of 0 must be taken as rows without gaps. `want` was copied earlier and keeps the
    // real stride, which set_rgb() needs.
    if (padding == 0) out.stride[0] = 0;
    kimgp_csc_8b8b8b8b_pack(&channels, &out);
    // The planes of the YUV444 image hold red, green and blue, so pixel() returns them in that
    // order. Alpha is not carried over: set_rgb() writes 255, and the packed pixels must match.
    for_each_sample(source, [&](int, int x, int y, int) {
      EXPECT_EQ(pixel(channels, x, y), pixel(source, x, y));
      set_rgb(want, x, y, pixel(source, x, y));
    });
    EXPECT_TRUE(same_bytes(out, want));
  }
}

TEST(Window, IsCutOutAndPastedOnBlack) {
  // x, y, width and height within 40x30; the last is odd and flush with both far edges.
  const int windows[][4] = {{4, 2, 32, 20}, {3, 3, 10, 8}, {31, 23, 9, 7}};
  for (const int format :
       {KIMGP_FMT_YUV420, KIMGP_FMT_NV12, KIMGP_FMT_NV21, KIMGP_FMT_BGR888, KIMGP_FMT_BGRA8888}) {
    for (const auto& window : windows) {
      // `small` receives the crop and is then the source of the padding, so `padded` is built from
      // `cut`.
      ExactImage large(format, 40, 30, 3), small(format, window[2], window[3], 1, 2), cut = small,
                                                                                      padded = large;
      large.x = small.x = window[0];
      large.y = small.y = window[1];
      // Black is 0 in RGB and 16, 128, 128 in YUV. The whole allocation is filled, so the spare
      // bytes at the row ends must turn black too.
      for (int k = 0; k < 3; ++k) std::ranges::fill(padded.bytes[k], is_rgb(large) ? 0 : k ? 128 : 16);
      for_each_sample(small, [&](int k, int x, int y, int unit) {
        const int column = x + (k ? (window[0] + 1) / 2 : window[0]),
                  row = y + (k ? (window[1] + 1) / 2 : window[1]);
        // The 9x7 window at (31, 23) has 5x4 chroma samples in YUV420, starting at (16, 12). The
        // 40x30 picture ends at chroma column 19 and row 14, so the crop repeats its last column
        // and row.
        const int near_column = std::min(column, large.w[k] - 1), near_row = std::min(row, large.h[k] - 1);
        std::copy_n(&large.at(k, near_column * unit, near_row), unit, &cut.at(k, x * unit, y));
        // A repeated sample has no place in the large picture, so it is not pasted back.
        if (column == near_column && row == near_row) {
          std::copy_n(&cut.at(k, x * unit, y), unit, &padded.at(k, column * unit, row));
        }
      });
      EXPECT_EQ(kimgp_crop(&large, &small), KIMGP_OK);
      EXPECT_TRUE(same_bytes(small, cut));
      EXPECT_EQ(kimgp_padding(&small, &large), KIMGP_OK);
      EXPECT_TRUE(same_bytes(large, padded));
    }
  }
}

TEST(Window, IsRefusedOutsideThePictureOrInAnotherFormat) {
  constexpr int kNo = KIMGP_ERR_UNSUPPORTED, kOutside = KIMGP_ERR_ARG;
  // Format, x, y, and the results of crop and padding.
  const int rows[][5] = {{KIMGP_FMT_ARGB8888, 8, 8, KIMGP_OK, kNo},
                         {KIMGP_FMT_YV12, 0, 0, kNo, kNo},
                         {KIMGP_FMT_RGB565, 9, 0, kNo, kOutside},
                         {KIMGP_FMT_YUV420, -2, 0, kOutside, kOutside},
                         {KIMGP_FMT_NV12, 0, INT32_MAX, kOutside, kOutside}};
  // For RGB565, 9 + 8 passes the width of 16, yet the crop reports the format. With INT32_MAX,
  // position plus height no longer fits in an int, and the window must still be refused.
  for (const auto [format, x, y, crop, padding] : rows) {
    ExactImage large(format, 16, 16), small(format, 8, 8);
    large.x = small.x = x;
    large.y = small.y = y;
    EXPECT_EQ(kimgp_crop(&large, &small), crop) << format;
    EXPECT_EQ(kimgp_padding(&small, &large), padding) << format;
  }
}

}  // namespace
}  // namespace kpix::test
