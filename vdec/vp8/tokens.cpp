// The coefficient tokens of a macroblock (RFC 6386, 13).
#include "vdec/vp8/decoder.hpp"
#include "vdec/vp8/tables.hpp"

namespace kpix::vp8 {
namespace {

// The nodes of the token tree, each named for what a 1 says.
enum Node {
  kMore,
  kNotZero,
  kAboveOne,
  kAboveFour,
  kAboveTwo,
  kFour,
  kAboveCategory2,
  kCategory2,
  kAboveCategory4,
  kOddCategory
};

// The probability of a bool that may come next, loaded before the branch on the bool before it. Each branch
// on a token is often mispredicted, and the load would otherwise stand between the correct path and its
// first product. On 32-bit ARM the compiler places the loads itself, which takes fewer instructions there.
[[gnu::always_inline]] inline uint32_t loaded(uint32_t prob) {
#if defined(__x86_64__)
  asm volatile("" : "+r"(prob));
#endif
  return prob;
}

template <class Reader>
[[gnu::always_inline]] inline int read_large(Reader& reader, const uint8_t* probs, uint32_t above_four) {
  reader.fill();
  const uint32_t above_two = loaded(probs[kAboveTwo]), above_category2 = loaded(probs[kAboveCategory2]);
  if (!reader.take(above_four)) return reader.take(above_two) ? 3 + reader.take_bit(probs[kFour]) : 2;
  int category;
  if (!reader.take(above_category2)) {
    category = reader.take(probs[kCategory2]);
  } else {
    const int high = reader.take(probs[kAboveCategory4]);
    category = 2 + 2 * high + reader.take_bit(probs[kOddCategory + high]);
  }
  int extra = 0;
  const uint8_t* prob = kCategories[category].probs;
  do {
    reader.fill();
    extra = 2 * extra + reader.take_bit(*prob);
  } while (*++prob);
  return kCategories[category].base + extra;
}

// A block that is known to have a token, whose first position has `probs` and its `not_zero` among them;
// gives its end position.
template <class Reader>
[[gnu::always_inline]] inline int read_block(Reader& reader, const ScanStep* step, const uint8_t* probs,
                                             uint32_t not_zero, int16_t* block) {
  uint32_t above_one;
  // False after a zero, which moves on to the next position.
  const auto take_not_zero = [&]() __attribute__((always_inline)) {
    const uint32_t next_not_zero = loaded(step[1].probs[0][kNotZero]);
    above_one = loaded(probs[kAboveOne]);
    if (reader.take(not_zero)) return true;
    probs = (++step)->probs[0];
    not_zero = next_not_zero;
    return false;
  };
  do {
    // With a wide window, two zeros to a fill. After one, at most five bools come before the next: the end
    // of block, a zero, and a one with its sign.
    while (!take_not_zero()) {
      if (step->index == kBlockValues) return kBlockValues;
      if constexpr (Reader::kWide) {
        if (take_not_zero()) break;
        if (step->index == kBlockValues) return kBlockValues;
      }
      reader.fill();
    }
    int magnitude = 1;
    const uint32_t above_four = loaded(probs[kAboveFour]);
    if (reader.take(above_one)) {
      magnitude = read_large(reader, probs, above_four);
      probs = step[1].probs[2];
    } else {
      probs = step[1].probs[1];
    }
    block[step->offset] = static_cast<int16_t>(reader.take_sign(magnitude));
    if ((++step)->index == kBlockValues) break;
    not_zero = loaded(probs[kNotZero]);
  } while (reader.read(probs[kMore]));
  return step->index;
}

}  // namespace

void prepare_scans(Decoder& decoder) {
  for (int type = 0; type < kBlockTypes; ++type) {
    for (uint8_t i = 0; i < kBlockValues; ++i) {
      ScanStep& step = decoder.scans[type][i];
      std::memcpy(step.probs, decoder.hdr.fc.coef_prob[type][kBands[i]], sizeof step.probs);
      step.index = i;
      step.offset = type == kY2 ? kZigzag[i] : kZigzag[i] * kGroupSize;
    }
    decoder.scans[type][kBlockValues].index = kBlockValues;
    const ScanStep& first = decoder.scans[type][type == kLumaAfterY2];
    Openers& openers = decoder.openers[type];
    openers = {};
    for (int context = 0; context < 3; ++context) {
      openers.more |= first.probs[context][kMore] << 8 * context;
      openers.not_zero |= first.probs[context][kNotZero] << 8 * context;
    }
  }
}

namespace {

// The most bools of a macroblock's tokens: 25 blocks of 16 positions, each with the end of block, a zero,
// a one, the four bools that lead to the largest category, its 11 extra bits and a sign.
constexpr ptrdiff_t kMostMacroblockBools = 25 * 16 * (7 + 11 + 1);

// The bytes that the reader of a macroblock's tokens may load from its position at the start: each bool
// takes at most 7 bits, the window holds at most 8 bytes beyond them, and a load takes 8 more.
constexpr ptrdiff_t kTokenReach = kMostMacroblockBools * 7 / 8 + 1 + 2 * sizeof(BoolDecoder::Word);

template <class Reader>
int read_coded(Decoder& decoder, Contexts& above, bool has_y2) {
  kvp8td_mb_work& mb = decoder.mb;
  Reader reader(token_reader(decoder));
  int total = 0;
  // The flags stay in registers while the blocks are read: the next block's first probability waits for them.
  unsigned above_luma = above.luma, left_luma = mb.left.luma, above_chroma = above.chroma,
           left_chroma = mb.left.chroma;
  // The end position, or 0 without tokens.
  const auto block = [&](const ScanStep* first, Openers openers, unsigned& above_flags, unsigned above_bit,
                         unsigned& left_flags, unsigned left_bit, int16_t* values)
      __attribute__((always_inline)) {
    const unsigned context = (above_flags >> above_bit & 1) + (left_flags >> left_bit & 1);
    const uint8_t* probs = first->probs[context];
    const uint32_t not_zero = loaded(openers.not_zero >> 8 * context & UINT8_MAX);
    above_flags &= ~(1u << above_bit);
    left_flags &= ~(1u << left_bit);
    if (!reader.read(openers.more >> 8 * context & UINT8_MAX)) return 0;
    above_flags |= 1u << above_bit;
    left_flags |= 1u << left_bit;
    const int end = read_block(reader, first, probs, not_zero, values);
    total += end - first->index;
    return end;
  };
  if (has_y2) {
    unsigned above_y2 = above.y2, left_y2 = mb.left.y2;
    block(decoder.scans[kY2], decoder.openers[kY2], above_y2, 0, left_y2, 0, mb.y2);
    above.y2 = static_cast<uint8_t>(above_y2);
    mb.left.y2 = static_cast<uint8_t>(left_y2);
  }
  const BlockType luma_type = has_y2 ? kLumaAfterY2 : kLumaWithDc;
  const ScanStep* luma = decoder.scans[luma_type] + has_y2;
  const Openers luma_openers = decoder.openers[luma_type], chroma_openers = decoder.openers[kChromaBlock];
  for (unsigned i = 0; i < 2 * kGroupSize; ++i) {
    const unsigned group = i / kGroupSize;
    mb.ends[group] |= block(luma, luma_openers, above_luma, i % 4, left_luma, i / 4,
                            &mb.coefficients[group].at[0][i % kGroupSize]);
  }
  // Cb's two columns and rows, then Cr's.
  for (unsigned i = 0; i < kGroupSize; ++i) {
    mb.ends[kChromaGroup] |=
        block(decoder.scans[kChromaBlock], chroma_openers, above_chroma, i / 4 * 2 + i % 2, left_chroma,
              i / 2, &mb.coefficients[kChromaGroup].at[0][i]);
  }
  above.luma = static_cast<uint8_t>(above_luma);
  mb.left.luma = static_cast<uint8_t>(left_luma);
  above.chroma = static_cast<uint8_t>(above_chroma);
  mb.left.chroma = static_cast<uint8_t>(left_chroma);
  static_cast<kvp8td_bool_dec&>(token_reader(decoder)) = reader;
  return total;
}

}  // namespace

int read_tokens(Decoder& decoder) {
  kvp8td_mb_work& mb = decoder.mb;
  Contexts& above = decoder.columns[mb.x].contexts;
  const bool has_y2 = mb.modes.y_mode != KVP8T_B_PRED;
  std::ranges::fill(mb.ends, 0);
  if (mb.modes.skip) {
    for (Contexts* side : {&above, &mb.left}) {
      side->luma = side->chroma = 0;
      if (has_y2) side->y2 = 0;
    }
    return 0;
  }
  // Only the data's last bytes are read with tested loads. A narrow window is loaded by the bools themselves,
  // always tested.
  if constexpr (BoolDecoder::kWide) {
    const BoolDecoder& reader = token_reader(decoder);
    if (reader.end - reader.next >= kTokenReach)
      return read_coded<BasicBoolDecoder<true>>(decoder, above, has_y2);
  }
  return read_coded<BoolDecoder>(decoder, above, has_y2);
}

}  // namespace kpix::vp8
