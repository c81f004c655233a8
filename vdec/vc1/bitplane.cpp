// Bitplane coding: SMPTE 421M, 8.7.
#include "vdec/vc1/headers.hpp"

namespace kpix::vc1 {
namespace {

// Unpacks one bit for each macroblock of a picture into a byte each. read_bitplane reads the
// invert bit and the mode, clears the cells, and hands them to the reader for that mode, by pairs,
// tiles, rows or columns. The readers rely on the clearing, as they skip cells that are 0.
// Inversion or the undoing of differences comes last, over the whole plane.
enum Mode { kRaw, kNorm2, kDiff2, kNorm6, kDiff6, kRowSkip, kColumnSkip };

constexpr Code kModeCodes[] = {{0b0000, 4, kRaw},      {0b10, 2, kNorm2},   {0b001, 3, kDiff2},
                               {0b11, 2, kNorm6},      {0b0001, 4, kDiff6}, {0b010, 3, kRowSkip},
                               {0b011, 3, kColumnSkip}};

// In both, bit 0 of a value is the first macroblock.
constexpr Code kPairCodes[] = {{0b0, 1, 0}, {0b100, 3, 1}, {0b101, 3, 2}, {0b11, 2, 3}};
// clang-format off
constexpr Code kTileCodes[] = {
    {0x1, 1, 0}, {0x2, 4, 1}, {0x3, 4, 2}, {0x0, 8, 3}, {0x4, 4, 4}, {0x1, 8, 5}, {0x2, 8, 6}, {0x47, 10, 7},
    {0x5, 4, 8}, {0x3, 8, 9}, {0x4, 8, 10}, {0x4B, 10, 11}, {0x5, 8, 12}, {0x4D, 10, 13}, {0x4E, 10, 14},
    {0x30E, 13, 15}, {0x6, 4, 16}, {0x6, 8, 17}, {0x7, 8, 18}, {0x53, 10, 19}, {0x8, 8, 20}, {0x55, 10, 21},
    {0x56, 10, 22}, {0x30D, 13, 23}, {0x9, 8, 24}, {0x59, 10, 25}, {0x5A, 10, 26}, {0x30C, 13, 27},
    {0x5C, 10, 28}, {0x30B, 13, 29}, {0x30A, 13, 30}, {0x37, 9, 31}, {0x7, 4, 32}, {0xA, 8, 33}, {0xB, 8, 34},
    {0x43, 10, 35}, {0xC, 8, 36}, {0x45, 10, 37}, {0x46, 10, 38}, {0x309, 13, 39}, {0xD, 8, 40},
    {0x49, 10, 41}, {0x4A, 10, 42}, {0x308, 13, 43}, {0x4C, 10, 44}, {0x307, 13, 45}, {0x306, 13, 46},
    {0x36, 9, 47}, {0xE, 8, 48}, {0x51, 10, 49}, {0x52, 10, 50}, {0x305, 13, 51}, {0x54, 10, 52},
    {0x304, 13, 53}, {0x303, 13, 54}, {0x35, 9, 55}, {0x58, 10, 56}, {0x302, 13, 57}, {0x301, 13, 58},
    {0x34, 9, 59}, {0x300, 13, 60}, {0x33, 9, 61}, {0x32, 9, 62}, {0x7, 6, 63},
};
// clang-format on

struct Plane {
  uint8_t& at(int x, int y) const { return cells[y * width + x]; }

  // Borrowed from the Bitplane, which is why at() can give write access from a const Plane.
  uint8_t* cells;
  int width;
  int height;
};

// A row or column: one bit, and unless that is 0 a bit for each macroblock.
void read_line(BitReader& bits, uint8_t* first, int count, int step) {
  if (!bits.flag()) return;
  for (int i = 0; i < count; ++i) first[i * step] = bits.flag();
}

void read_columns(BitReader& bits, Plane plane, int count) {
  for (int x = 0; x < count; ++x) read_line(bits, &plane.at(x, 0), plane.height, plane.width);
}

void read_pairs(BitReader& bits, Plane plane) {
  const int count = plane.width * plane.height;
  // An odd cell comes first on its own, and the pairs after it run on over row ends: in a plane 5
  // wide and 3 high, cells 9 and 10 are a pair in two different rows.
  if (count % 2) plane.cells[0] = bits.flag();
  for (int i = count % 2; i < count; i += 2) {
    const int pair = kCodeTable<kPairCodes, 3>.read(bits);
    plane.cells[i] = pair & 1;
    plane.cells[i + 1] = pair >> 1 & 1;
  }
}

// Tiles are packed against the right and bottom edges. A bad code ends the plane.
void read_tiles(BitReader& bits, Plane plane) {
  // A plane of 11 by 9 gets tiles 2 wide and 3 high with one spare column; one of 8 by 5 gets
  // tiles 3 wide and 2 high with two spare columns and a spare row.
  const int tile_width = plane.height % 3 == 0 && plane.width % 3 != 0 ? 2 : 3;
  const int tile_height = 6 / tile_width;
  const int spare_columns = plane.width % tile_width;
  const int spare_rows = plane.height % tile_height;
  for (int y = spare_rows; y < plane.height; y += tile_height) {
    for (int x = spare_columns; x < plane.width; x += tile_width) {
      int tile = kCodeTable<kTileCodes, 8>.read(bits);
      // The cells not yet reached stay 0, and the caller still inverts or undoes differences on
      // the whole plane.
      if (tile == kNoCode) return;
      // Value 9 has bits 0 and 3 set: in a tile 3 wide that is the first cell of both rows, in one
      // 2 wide the first cell and the second of the next row.
      for (int row = y; tile != 0; ++row) {
        for (int i = 0; i < tile_width; ++i, tile >>= 1) plane.at(x + i, row) = tile & 1;
      }
    }
  }
  read_columns(bits, plane, spare_columns);
  // One row is enough: tiles 3 high are used only when the height divides by 3. It starts right of
  // the spare columns, which already cover the corner.
  if (spare_rows) read_line(bits, plane.cells + spare_columns, plane.width - spare_columns, 1);
}

void undo_differences(Plane plane, uint8_t invert) {
  for (int y = 0; y < plane.height; ++y) {
    uint8_t left = plane.at(0, y) ^= y == 0 ? invert : plane.at(0, y - 1);
    for (int x = 1; x < plane.width; ++x) {
      // The prediction is the left cell, or invert where left and above disagree. With invert 1, a
      // top row coded 0 1 0 becomes 1 0 0, and 0 0 0 below it becomes 1 1 1.
      left = plane.at(x, y) ^= y == 0 || left == plane.at(x, y - 1) ? left : invert;
    }
  }
}

}  // namespace

void read_bitplane(BitReader& bits, int mb_w, int mb_h, Bitplane& out) {
  const uint8_t invert = bits.flag();
  const int mode = kCodeTable<kModeCodes, 4>.read(bits);
  out.raw = mode == kRaw;
  if (out.raw) return;
  const Plane plane{out.bits, mb_w, mb_h};
  std::fill_n(plane.cells, mb_w * mb_h, 0);
  switch (mode) {
    case kNorm2:
    case kDiff2: read_pairs(bits, plane); break;
    case kNorm6:
    case kDiff6: read_tiles(bits, plane); break;
    case kColumnSkip: read_columns(bits, plane, mb_w); break;
    // Only kRowSkip gets here: kRaw has returned, and the mode codes cover every 4-bit pattern.
    default:
      for (int y = 0; y < mb_h; ++y) read_line(bits, &plane.at(0, y), mb_w, 1);
  }
  // In these modes the invert bit is part of the prediction, so it must not be applied a second
  // time.
  if (mode == kDiff2 || mode == kDiff6) {
    undo_differences(plane, invert);
  } else if (invert) {
    for (uint8_t& cell : std::span(plane.cells, mb_w * mb_h)) cell ^= 1;
  }
}

}  // namespace kpix::vc1
