/*
 * Walks the H.265 headers bit by bit, keeping the few fields that tell how much a decoder will
 * need and skipping the rest. A sequence set holds the reference sets, which may be predicted from
 * one another; a picture set links a slice to its sequence set. Both are needed to find the way
 * through a slice header and count its references. Public functions take the reader by value, so
 * the caller's position does not move. Most reads are checked only by ok() at the end, so each
 * value that bounds a loop or an index has its own check.
 */
#include "vdec/hevc/headers.hpp"

namespace kpix::hevc {
namespace {

// Keeps each step small enough that sums of distances stay far inside 32 bits.
constexpr uint32_t kMaxDistance = 1 << 15;

void skip_codes(BitReader& bits, int count) {
  while (count-- > 0) bits.ue();
}

// 7.3.3.
void skip_profile_tier_level(BitReader& bits, int sub_layers) {
  constexpr int kProfileBits = 88, kLevelBits = 8, kFlagPairs = 8;
  bits.skip(kProfileBits + kLevelBits);
  if (sub_layers == 0) return;
  // All flag pairs come before the data they announce, so the lengths are summed and skipped at
  // once. The pairs of absent sub-layers are padding: with 2 sub-layers that have everything, 2 *
  // 6 + 2 * 96 = 204 bits.
  int skipped = 2 * (kFlagPairs - sub_layers);
  for (int i = 0; i < sub_layers; ++i) {
    if (bits.flag()) skipped += kProfileBits;
    if (bits.flag()) skipped += kLevelBits;
  }
  bits.skip(skipped);
}

// 7.3.4. The lists of the two largest block sizes have a DC besides their 64 values.
void skip_scaling_lists(BitReader& bits) {
  constexpr struct { int lists, values; } kSizes[] = {{6, 16}, {6, 64}, {6, 65}, {2, 65}};
  for (const auto [lists, values] : kSizes) {
    for (int i = 0; i < lists; ++i) skip_codes(bits, bits.flag() ? values : 1);
  }
}

bool add_reference(ReferenceSet& set, int32_t distance, bool used) {
  // Also bounds the loops of the callers, whatever count the stream gives.
  if (set.count == kMaxReferences) return false;
  set.distances[set.count++] = distance;
  set.used += used;
  return true;
}

// 7.4.8: another set and its own picture, moved in time.
bool read_predicted_set(BitReader& bits, const ReferenceSet& other, ReferenceSet& set) {
  const int sign = bits.flag() ? -1 : 1;
  const uint32_t shift = bits.ue();
  if (shift >= kMaxDistance) return false;
  // The turn after the last distance stands for the other set's own picture, at distance 0 before
  // the move.
  for (int i = 0; i <= other.count; ++i) {
    const int32_t distance = (i < other.count ? other.distances[i] : 0) + sign * static_cast<int>(shift + 1);
    const bool used = bits.flag();
    // The second flag is in the stream only when the first is clear, so the order of this
    // condition keeps the reader in step. A distance of 0 would be the current picture itself.
    if ((used || bits.flag()) && distance != 0 && !add_reference(set, distance, used)) return false;
  }
  const auto rank = [](int32_t distance) { return std::pair(distance > 0, std::abs(distance)); };
  // Restores the order that later predictions count on. Distances -1, -3 and 2 moved by -1, with
  // the other picture itself, give -2, -4, 1 and -1, sorted to -1, -2, -4, 1.
  for (int32_t* next = set.distances; next != set.distances + set.count; ++next) {
    std::iter_swap(next, std::ranges::min_element(next, set.distances + set.count, {}, rank));
  }
  return true;
}

// 7.3.7. A slice's own set has the index that follows those of the sequence.
bool read_reference_set(BitReader& bits, const SequenceSet& sps, uint32_t index, ReferenceSet& set) {
  set = {};
  if (index > 0 && bits.flag()) {
    // Only a slice's own set says how far back its model lies; the others use the one just before.
    // At index 4, skipping 1 selects set 2.
    const uint32_t skipped = index == sps.reference_set_count ? bits.ue() : 0;
    return skipped < index && read_predicted_set(bits, sps.reference_sets[index - 1 - skipped], set);
  }
  const uint32_t earlier = bits.ue(), later = bits.ue();
  for (const auto& [count, sign] : {std::pair(earlier, -1), std::pair(later, 1)}) {
    int32_t distance = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t gap = bits.ue();
      if (gap >= kMaxDistance) return false;
      // Gaps are one less than the step from the previous picture: earlier gaps of 0 and 1 give -1
      // and -3.
      distance += sign * static_cast<int>(gap + 1);
      if (!add_reference(set, distance, bits.flag())) return false;
    }
  }
  return true;
}

// From sps_sub_layer_ordering_info_present_flag to the PCM fields.
void skip_coding_tools(BitReader& bits, int sub_layers) {
  constexpr int kOrderingCodes = 3, kBlockSizeCodes = 6, kPcmDepthBits = 8;
  // With the flag set, each sub-layer has its own three codes: for sub_layers of 2 that makes 3 *
  // 3 + 6 = 15, otherwise 9.
  skip_codes(bits, kOrderingCodes * (bits.flag() ? sub_layers + 1 : 1) + kBlockSizeCodes);
  if (const bool scaling = bits.flag(); scaling && bits.flag()) skip_scaling_lists(bits);
  bits.skip(2);  // amp_enabled_flag, sample_adaptive_offset_enabled_flag
  if (const bool pcm = bits.flag(); !pcm) return;
  bits.skip(kPcmDepthBits);
  skip_codes(bits, 2);
  bits.skip(1);
}

}  // namespace

// 7.3.2.2.
bool read_sequence_set(BitReader bits, SequenceSet& sps) {
  constexpr uint32_t kChroma444 = 3, kMaxExtraOrderBits = 12;
  bits.skip(4);
  const int sub_layers = static_cast<int>(bits.read(3));
  bits.skip(1);
  skip_profile_tier_level(bits, sub_layers);
  sps.id = bits.ue();
  sps.chroma_format = bits.ue();
  if (sps.chroma_format == kChroma444) bits.skip(1);
  sps.width = bits.ue();
  sps.height = bits.ue();
  if (const bool cropped = bits.flag(); cropped) skip_codes(bits, 4);
  skip_codes(bits, 2);  // the bit depths
  const uint32_t extra_order_bits = bits.ue();
  skip_coding_tools(bits, sub_layers);
  sps.reference_set_count = bits.ue();
  // Must come before the loop, which writes to a fixed array.
  if (extra_order_bits > kMaxExtraOrderBits || sps.reference_set_count > kMaxReferenceSets) return false;
  sps.order_bits = static_cast<int>(4 + extra_order_bits);
  for (uint32_t i = 0; i < sps.reference_set_count; ++i) {
    if (!read_reference_set(bits, sps, i, sps.reference_sets[i])) return false;
  }
  sps.has_long_term = bits.flag();
  sps.long_term_candidates = sps.has_long_term ? bits.ue() : 0;
  // The identifier serves as an array index, so its range is part of success.
  return bits.ok() && sps.id < kMaxSequenceSets;
}

// 7.3.2.3.
bool read_picture_set(BitReader bits, PictureSet& pps) {
  pps.id = bits.ue();
  pps.sequence_id = bits.ue();
  bits.skip(1);
  pps.has_output_flag = bits.flag();
  pps.extra_header_bits = static_cast<int>(bits.read(3));
  return bits.ok() && pps.id < kMaxPictureSets && pps.sequence_id < kMaxSequenceSets;
}

// 7.3.6.1. Short-term references that only later pictures use are simply left out.
std::optional<int64_t> count_missing_references(BitReader bits, const SequenceSet& sps,
                                                const PictureSet& pps) {
  bits.skip(pps.extra_header_bits);
  bits.ue();  // slice_type
  bits.skip(pps.has_output_flag + sps.order_bits);
  ReferenceSet set;
  if (const bool listed = bits.flag(); listed) {
    // There is no set to choose from, and the subtraction below would wrap.
    if (sps.reference_set_count == 0) return {};
    // As many bits as the highest index needs: 3 for 5 sets, which can still say 5 to 7, and none
    // for a single set.
    const uint32_t index = bits.read(static_cast<int>(std::bit_width(sps.reference_set_count - 1)));
    if (index >= sps.reference_set_count) return {};
    set = sps.reference_sets[index];
  } else if (!read_reference_set(bits, sps, sps.reference_set_count, set)) {
    return {};
  }
  int64_t count = set.used;
  // This code exists only when the sequence lists candidates. The sum of 32-bit codes fits the
  // 64-bit count.
  if (sps.long_term_candidates > 0) count += bits.ue();
  if (sps.has_long_term) count += bits.ue();
  return bits.ok() ? std::optional(count) : std::nullopt;
}

}  // namespace kpix::hevc
