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

[[gnu::always_inline]] inline int read_large(BoolDecoder& reader, const uint8_t* probs) {
  reader.fill();
  if (!reader.take(probs[kAboveFour]))
    return reader.take(probs[kAboveTwo]) ? 3 + reader.take_bit(probs[kFour]) : 2;
  int category;
  if (!reader.take(probs[kAboveCategory2])) {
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

// A block that is known to have a token; gives its end position.
[[gnu::always_inline]] inline int read_block(BoolDecoder& reader, const ScanStep* step, const uint8_t* probs,
                                             int16_t* block) {
  do {
    // With a wide window, two zeros to a fill. After one, at most five bools come before the next: the end
    // of block, a zero, and a one with its sign.
    while (!reader.take(probs[kNotZero])) {
      if ((++step)->index == kBlockValues) return kBlockValues;
      probs = step->probs[0];
      if constexpr (BoolDecoder::kWide) {
        if (reader.take(probs[kNotZero])) break;
        if ((++step)->index == kBlockValues) return kBlockValues;
        probs = step->probs[0];
      }
      reader.fill();
    }
    int magnitude = 1;
    if (reader.take(probs[kAboveOne])) {
      magnitude = read_large(reader, probs);
      probs = step[1].probs[2];
    } else {
      probs = step[1].probs[1];
    }
    block[step->offset] = static_cast<int16_t>(reader.take_sign(magnitude));
  } while ((++step)->index != kBlockValues && reader.read(probs[kMore]));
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
  }
}

int read_tokens(Decoder& decoder) {
  kvp8td_mb_work& mb = decoder.mb;
  Contexts& above = decoder.columns[mb.x].contexts;
  const bool has_y2 = mb.modes.y_mode != KVP8T_B_PRED;
  std::ranges::fill(mb.ends, 0);
  if (mb.modes.skip) {
    for (Contexts* side : {&above, &mb.left}) {
      std::ranges::fill(side->luma, 0);
      std::ranges::fill(side->chroma, 0);
      if (has_y2) side->y2 = 0;
    }
    return 0;
  }

  BoolDecoder reader = token_reader(decoder);
  int total = 0;
  // The end position, or 0 without tokens.
  const auto block = [&](const ScanStep* first, uint8_t& above_flag, uint8_t& left_flag, int16_t* values)
      __attribute__((always_inline)) {
    const uint8_t* probs = first->probs[above_flag + left_flag];
    if (!reader.read(probs[kMore])) {
      above_flag = left_flag = 0;
      return 0;
    }
    above_flag = left_flag = 1;
    const int end = read_block(reader, first, probs, values);
    total += end - first->index;
    return end;
  };
  if (has_y2) block(decoder.scans[kY2], above.y2, mb.left.y2, mb.y2);
  const ScanStep* luma = has_y2 ? decoder.scans[kLumaAfterY2] + 1 : decoder.scans[kLumaWithDc];
  for (unsigned i = 0; i < 2 * kGroupSize; ++i) {
    const unsigned group = i / kGroupSize;
    mb.ends[group] |=
        block(luma, above.luma[i % 4], mb.left.luma[i / 4], &mb.coefficients[group].at[0][i % kGroupSize]);
  }
  for (unsigned i = 0; i < kGroupSize; ++i) {
    mb.ends[kChromaGroup] |= block(decoder.scans[kChromaBlock], above.chroma[i / 4 * 2 + i % 2],
                                   mb.left.chroma[i / 2], &mb.coefficients[kChromaGroup].at[0][i]);
  }
  token_reader(decoder) = reader;
  return total;
}

}  // namespace kpix::vp8
