// Slices and macroblocks of RealVideo 3 and 4, from bits to modes and levels.
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/rv34_codes.hpp"

namespace kpix::realvideo {
namespace {

// The slice's vlc_code shifts the quantiser before the lookup: for quantiser 12, codes 0, 1 and 2
// give sets 1, 2 and 3. The limits 18 and 25 keep the shifted index within the table, and code 2
// falls back to the smaller shift above 18.
int code_set_for(int qp, int vlc_code) {
  constexpr uint8_t kSets[kMaxQuantiser + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                                2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0, 0};
  if (vlc_code == 2 && qp <= 18) return kSets[qp + 10];
  return kSets[(vlc_code == 1 || vlc_code == 2) && qp <= 25 ? qp + 5 : qp];
}

// Moves to the segment that holds the next bit. Whether that bit is its first.
bool find_segment(Decoder& decoder) {
  const BitReader& bits = decoder.bits;
  const auto start_of = [&](size_t index) {
    return std::min<size_t>(decoder.segments.offset(index), bits.bytes().size()) * 8;
  };
  bool at_start = false;
  // Several segments may be passed at once, and the answer is for the last of them. With starts at
  // bytes 0, 50 and 90, bit 400 is the first of the second segment and segment_end becomes 720;
  // bit 408 is in the same segment but not at its start.
  while (decoder.next_segment < decoder.segments.count() &&
         start_of(decoder.next_segment) <= bits.position()) {
    at_start = start_of(decoder.next_segment++) == bits.position();
  }
  decoder.segment_end = start_of(decoder.next_segment);
  return at_start;
}

// A segment that is marked as damaged is read only when a sound one follows it.
bool is_worth_reading(const Decoder& decoder) {
  // next_segment is one past the current segment, so this asks whether the current index is below
  // usable_segments. The 1 stands for a position before the first start, which counts as segment
  // 0.
  return std::max<size_t>(decoder.next_segment, 1) <= decoder.usable_segments;
}

bool begin_slice(Decoder& decoder) {
  decoder.slice_start = decoder.mb_index;
  decoder.qp = decoder.pic.qp;
  // A slice must start at the macroblock that decoding has reached. A gap or a repeat fails.
  return decoder.pic.slice_mb == decoder.mb_index;
}

// The change is counted from the slice's quantiser, and lasts until the next one.
bool read_quantiser(Decoder& decoder) {
  const int qp = h263::read_modified_quantiser(decoder.bits, decoder.pic.qp);
  if (qp >= kMaxQuantiser) return false;
  decoder.qp = qp;
  return true;
}

bool read_type(Decoder& decoder, bool is_rv40, Macroblock& mb) {
  constexpr uint32_t kQuantiserChange = 0b00, kPlain4x4 = 0b01;
  BitReader& bits = decoder.bits;
  // In RealVideo 4, 00 brings a new quantiser and then the one-bit type, 01 is plain 4x4, and a
  // leading 1 is 16x16 and takes one bit only. RealVideo 3 has just the one-bit type.
  if (const uint32_t code = bits.peek(2); is_rv40 && code == kQuantiserChange) {
    bits.skip(2);
    if (!read_quantiser(decoder)) return false;
  } else if (is_rv40 && code == kPlain4x4) {
    bits.skip(2);
    mb.mb_type = kIntra4x4;
    return true;
  }
  mb.mb_type = bits.flag() ? kIntra16x16 : kIntra4x4;
  return true;
}

bool read_modes(Decoder& decoder, bool is_rv40, Neighbours around, Macroblock& mb) {
  uint8_t* const modes = mb.ipred_modes;
  uint8_t* const column = decoder.modes_above[mb.mb_x];
  const uint8_t* const above = around.above ? column : nullptr;
  const uint8_t* const left = around.left ? decoder.modes_left : nullptr;
  if (mb.mb_type == kIntra16x16) {
    // The one mode fills all 16 places, so that neighbours with 4x4 blocks find a mode to use as
    // context.
    std::memset(modes, static_cast<int>(decoder.bits.read(2)), sizeof mb.ipred_modes);
  } else if (is_rv40) {
    read_rv40_modes(decoder.bits, above, left, modes);
  } else if (!read_rv30_modes(decoder.bits, above, left, modes)) {
    return false;
  }
  // The bottom row and right column become context for the macroblocks below and to the right.
  // `above` and `left` point into these same arrays, so they may be overwritten only after the
  // modes are read.
  std::memcpy(column, modes + 12, 4);
  for (int y = 0; y < 4; ++y) decoder.modes_left[y] = modes[4 * y + 3];
  return true;
}

// `codes` begins with the macroblock's pattern code.
[[gnu::always_inline]] inline uint32_t read_pattern(BitReader& bits, const CodeTable<>* codes) {
  constexpr int kCorners[] = {10, 8, 2, 0};  // by bit of the mask
  // The pattern has luma in bits 0 to 15, U in 16 to 19 and V in 20 to 23.
  constexpr uint32_t kU = 1 << 16, kV = 1 << 20;
  const auto pattern = static_cast<uint32_t>(codes->read(bits));
  // The code for an 8x8 block depends on how many of the four are coded, and those codes follow
  // the pattern code. With none coded the loop does not run.
  const CodeTable<>& quarter_code = codes[std::popcount(pattern & 0xF)];
  uint32_t cbp = 0;
  for (uint32_t mask = pattern & 0xF; mask;) {
    const int bit = std::bit_width(mask) - 1;
    mask ^= 1 << bit;
    // The value 0x21 for the top right block is shifted by 2 to 0x84, which names blocks 2 and 7.
    cbp |= quarter_code.read(bits) << kCorners[bit];
  }
  uint32_t choices = bits.peek(32);
  for (int i = 0; i < 4; ++i) {
    // When one plane is coded, a bit tells which: 1 for U, 0 for V. When both or neither are, no
    // bit is read, and `choices` stays where it is.
    const uint32_t one = pattern >> (4 + 2 * i) & 1, both = pattern >> (5 + 2 * i) & 1;
    cbp |= (one * (choices >> 31 ? kU : kV) | both * (kU | kV)) << i;
    choices <<= one;
    bits.skip(static_cast<int>(one));
  }
  return cbp;
}

// The four levels of a subblock, in the order of their codes.
using Levels = std::array<int16_t, 4>;

// The levels of a subblock without escapes, by the low bits of its value and the 4 bits that may be signs.
constexpr int kSmallValues = 1 << Subblock::kEscapeShift;
// A sign bit is used up only by a level that is not zero. Value 11010 with signs 0100 gives 2, 0,
// -1, 0; the sign bits left over have no effect.
constexpr auto kSmallLevels = [] {
  std::array<std::array<Levels, 16>, kSmallValues> table{};
  for (int value = 0; value < kSmallValues; ++value) {
    for (int signs = 0; signs < 16; ++signs) {
      for (int i = 0, sign_bit = 8; i < 4; ++i) {
        if (!(value & 8 >> i)) continue;
        const int magnitude = i == 0 && value & Subblock::kFirstIsTwo ? 2 : 1;
        table[value][signs][i] = static_cast<int16_t>(signs & sign_bit ? -magnitude : magnitude);
        sign_bit >>= 1;
      }
    }
  }
  return table;
}();

constexpr uint8_t kSignCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Level `Index` of a subblock with escapes, taken from the top of `window`. Which levels escape cannot be
// foreseen, so the lookup is always made and then masked.
template <int Index>
[[gnu::always_inline]] inline int16_t read_level(BitReader& bits, uint64_t& window, const CodeTable<>& large,
                                                 int value) {
  constexpr int kLastPlainEscape = 23;
  const int coded = value >> (Subblock::kNonZeroShift + 3 - Index) & 1;
  const int escape = -(value >> (Subblock::kEscapeShift + 3 - Index) & 1);
  auto [excess, length] = large.match(static_cast<uint32_t>(window >> 32) & escape);
  excess &= escape;
  length &= escape;
  // Values above 23 give the number of further bits: 24 reads one bit for an excess of 24 or 25,
  // and 25 reads two for 26 to 29.
  if (excess > kLastPlainEscape) [[unlikely]] {
    const int width = excess - kLastPlainEscape;
    excess = kLastPlainEscape - 1 + (1 << width) + static_cast<int>(window << length >> (64 - width));
    length += width;
  }
  // An escape starts at magnitude 3 for the first level and at 2 for the others.
  const int extra = Index == 0 ? (escape & 2) + (value & Subblock::kFirstIsTwo ? 1 : 0) : escape & 1;
  // For a level that is not coded this bit belongs to the next one. It is not skipped, and it does
  // no harm because the negative of 0 is 0.
  const auto sign = static_cast<int>(static_cast<int64_t>(window << length) >> 63);
  window <<= length + coded;
  bits.skip(length + coded);
  return static_cast<int16_t>(((coded + extra + excess) ^ sign) - sign);
}

// Writes the levels to `corner`, in rows of four, and gives the code's value.
template <bool Transposed>
[[gnu::always_inline]] inline int read_subblock(BitReader& bits, const CodeTable<>& code,
                                                const CodeTable<>& large, int16_t* corner) {
  uint32_t next = bits.peek(32);
  const auto [value, length] = code.match(next);
  bits.skip(length);
  const auto store = [&](const Levels& levels) {
    corner[0] = levels[0];
    // The transposed form swaps the second and third levels; read_blocks uses it for the bottom
    // left subblock.
    corner[1] = levels[Transposed ? 2 : 1];
    corner[4] = levels[Transposed ? 1 : 2];
    corner[5] = levels[3];
  };
  if (value & 0xF << Subblock::kEscapeShift) {
    // A level takes at most 25 bits.
    uint64_t window = bits.window();
    const int16_t first = read_level<0>(bits, window, large, value);
    const int16_t second = read_level<1>(bits, window, large, value);
    // Four levels can take 100 bits, more than the window holds, so it is loaded again after two.
    window = bits.window();
    // The braces matter: they guarantee evaluation from left to right, and the third level must be
    // read before the fourth.
    store({first, second, read_level<2>(bits, window, large, value),
           read_level<3>(bits, window, large, value)});
  } else {
    // Looks up all four levels at once by the 4 bits behind the code, then skips only those that
    // were signs.
    store(Levels(kSmallLevels[value & (kSmallValues - 1)][next << length >> 28]));
    bits.skip(kSignCounts[value & 0xF]);
  }
  return value;
}

// The blocks that `coded` names. The code of the last subblock follows that of the middle ones.
void read_blocks(BitReader& stream, const CodeSet& set, CodeRole first_role, CodeRole middle_role,
                 uint32_t coded, int16_t* blocks) {
  // Reads from a copy, so the caller's reader moves only when the copy is stored back at the end.
  BitReader bits = stream;
  const CodeTable<>& first = set[first_role];
  const CodeTable<>& middle = set[middle_role];
  const CodeTable<>& last = set[middle_role + 1];
  const CodeTable<>& large = set[kLargeLevel];
  // Takes the blocks from the lowest bit up. Subblocks that are not coded are not written, so the
  // levels must have been cleared before.
  for (; coded; coded &= coded - 1) {
    int16_t* const block = blocks + std::countr_zero(coded) * kBlockValues;
    const int value = read_subblock<false>(bits, first, large, block);
    if (value & Subblock::kTopRight) read_subblock<false>(bits, middle, large, block + 2);
    if (value & Subblock::kBottomLeft) read_subblock<true>(bits, middle, large, block + 8);
    if (value & Subblock::kBottomRight) read_subblock<false>(bits, last, large, block + 10);
  }
  stream = bits;
}

// Passes the padding at the end of a segment and reads the header of a slice that begins here.
bool enter_macroblock(Decoder& decoder) {
  BitReader& bits = decoder.bits;
  // With 8 bits or more left there is no padding to look for. With fewer, a set bit means that
  // another macroblock follows in this segment.
  if (bits.position() + 8 <= decoder.segment_end) return true;
  if (bits.position() < decoder.segment_end) {
    const auto padding = static_cast<int>(decoder.segment_end - bits.position());
    if (bits.peek(padding) != 0) return true;
    bits.skip(padding);
  }
  const bool at_start = find_segment(decoder);
  if (bits.bits_left() <= 0 || !is_worth_reading(decoder)) return false;
  // A reader that has run past a segment's start finds no header there and simply goes on.
  return !at_start || (read_rv34_slice_header(bits, false, decoder, decoder.pic) && begin_slice(decoder));
}

bool read_macroblock(Decoder& decoder, bool is_rv40, Macroblock& mb) {
  if (!enter_macroblock(decoder) || !read_type(decoder, is_rv40, mb)) return false;
  if (!read_modes(decoder, is_rv40, decoder.neighbours(mb), mb)) return false;
  // Chosen only after read_type, which may have changed the quantiser.
  const CodeSet& set = kCodeSets[code_set_for(decoder.qp, decoder.pic.vlc_code)];
  const bool whole = mb.mb_type == kIntra16x16;
  BitReader& bits = decoder.bits;
  mb.qp = static_cast<uint8_t>(decoder.qp);
  mb.cbp = read_pattern(bits, &set[whole ? kPattern16x16 : kPattern4x4]);
  clear_levels(mb);
  // The block of luma DCs is read whatever the pattern says; the pattern covers only the 16 blocks
  // that follow.
  if (whole) read_blocks(bits, set, kFirstOfLumaDc, kMiddleOfLuma, 1, mb.dc16);
  read_blocks(bits, set, whole ? kFirstOfLumaAc : kFirstOfLuma, kMiddleOfLuma, mb.cbp & kLumaPattern,
              mb.coef);
  read_blocks(bits, set, kFirstOfChroma, kMiddleOfChroma, mb.cbp >> kFirstChromaBlock,
              mb.coef + kFirstChromaBlock * kBlockValues);
  return bits.ok();
}

// Takes each macroblock from bits to samples before the next is read, since intra prediction needs
// its neighbours' samples. Deblocking is left to the caller, after the whole picture.
bool decode_macroblocks(Decoder& decoder, Macroblock& mb) {
  const bool is_rv40 = decoder.stream.is_rv40;
  if (decoder.has_macroblocks_left()) decoder.locate(mb);
  while (decoder.has_macroblocks_left()) {
    if (!read_macroblock(decoder, is_rv40, mb)) return false;
    restore_residuals(mb, is_rv40);
    if (!reconstruct_intra(decoder, mb)) return false;
    decoder.advance(mb);
  }
  return true;
}

// Only reads the levels and modes into the caller's state. Restoring residuals and reconstruction
// are not done here, and record_macroblock takes the place of advance.
int read_one_macroblock(const Step& step, bool is_rv40) {
  if (!step) return KPIXCD_ERR_ARG;
  if (!step.decoder->has_macroblocks_left()) return kFailed;
  step.decoder->locate(*step.mb);
  if (!read_macroblock(*step.decoder, is_rv40, *step.mb)) return kFailed;
  step.decoder->record_macroblock();
  return 0;
}

}  // namespace

int decode_rv34_picture(Decoder& decoder, Bytes data, kpixcd_bs_info& info) {
  constexpr int kReferences = 2;
  krvxxtd_pic_info& pic = decoder.pic;
  // One reader covers all the data, and find_segment follows its position. It has to run before
  // the header is read, as it sets segment_end and the segment that is_worth_reading tests.
  decoder.bits = BitReader(data);
  decoder.next_segment = 0;
  decoder.usable_segments = decoder.segments.count_to_last_valid();
  find_segment(decoder);
  if (!is_worth_reading(decoder)) return KPIXCD_ERR_DECODE;
  if (!read_rv34_slice_header(decoder.bits, true, decoder, pic)) return kFailed;
  // A B picture is passed over without decoding, but only once two pictures have been begun;
  // before that it is an error.
  if (pic.ptype == KRVXXTD_PIC_B && decoder.pictures_begun == kReferences) {
    decoder.end_picture(info);
    return KPIXCD_OK;
  }
  if (pic.ptype != KRVXXTD_PIC_I) return KPIXCD_ERR_DECODE;

  const int result = decoder.begin_picture();
  if (result < 0) return result;
  decoder.pictures_begun = std::min(decoder.pictures_begun + 1, kReferences);
  if (!begin_slice(decoder) || !decode_macroblocks(decoder, *decoder.state)) return KPIXCD_ERR_DECODE;
  // Only now is it known: the last slice has the say.
  if (!pic.no_deblock) (decoder.stream.is_rv40 ? krvxxtd_deblock_rv9 : krvxxtd_deblock_rv8)(&decoder);
  decoder.end_picture(info);
  return result;
}

}  // namespace kpix::realvideo

using namespace kpix::realvideo;

// Decodes all macroblocks that are left into the frame, without deblocking and without ending the
// picture.
int krvxxtd_dec_frm(void* instance, krvxxtd_mb_state* state) {
  const Step step(instance, state);
  if (!step) return KPIXCD_ERR_ARG;
  return decode_macroblocks(*step.decoder, *step.mb) ? 0 : kFailed;
}

int krvxxtd_vld_mb_rv30(void* instance, krvxxtd_mb_state* state) {
  return read_one_macroblock({instance, state}, false);
}

int krvxxtd_vld_mb_rv40(void* instance, krvxxtd_mb_state* state) {
  return read_one_macroblock({instance, state}, true);
}
