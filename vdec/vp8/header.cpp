// The header of a key frame (RFC 6386, 9 and 19.2).
#include "common/byte_reader.hpp"
#include "vdec/vp8/decoder.hpp"
#include "vdec/vp8/tables.hpp"

namespace kpix::vp8 {
namespace {

constexpr int kQuantiserBits = 7, kLevelBits = 6, kSharpnessBits = 3, kProbBits = 8;

uint8_t field(BoolDecoder& reader, int bits) { return static_cast<uint8_t>(reader.literal(bits)); }

// 9.3.
void read_segmentation(BoolDecoder& reader, kvp8td_frame_hdr& hdr) {
  hdr.seg_update_map = reader.flag();
  // The flag for the map is read before the data, but the map's probabilities follow it, so the
  // order of these reads cannot change.
  if (const bool update_data = reader.flag(); update_data) {
    hdr.seg_abs = reader.flag();
    // A value whose flag is not set becomes 0. The magnitude has 7 bits here and 6 for the filter
    // levels, so all of them fit int8_t with their sign.
    for (int8_t& value : hdr.seg_q) value = reader.optional_signed(kQuantiserBits);
    for (int8_t& value : hdr.seg_lf) value = reader.optional_signed(kLevelBits);
  }
  if (!hdr.seg_update_map) return;
  for (uint8_t& prob : hdr.seg_tree_prob) prob = reader.flag() ? field(reader, kProbBits) : UINT8_MAX;
}

// 9.4 and 9.6.
void read_filter(BoolDecoder& reader, kvp8td_frame_hdr& hdr) {
  hdr.filter_type = reader.flag();
  hdr.filter_level = field(reader, kLevelBits);
  hdr.sharpness = field(reader, kSharpnessBits);
  hdr.lf_delta_enabled = reader.flag();
  // The second flag is in the stream only when deltas are enabled. Reading it regardless would
  // shift everything behind it.
  if (!hdr.lf_delta_enabled || !reader.flag()) return;
  for (int8_t& delta : hdr.ref_lf_delta) delta = reader.optional_signed(kLevelBits);
  for (int8_t& delta : hdr.mode_lf_delta) delta = reader.optional_signed(kLevelBits);
}

// 13.4.
void read_token_probs(BoolDecoder& reader, kvp8td_entropy_ctx& fc) {
  const auto* update = reinterpret_cast<const uint8_t*>(&kTokenUpdateProbs);
  for (uint8_t& prob : std::span(reinterpret_cast<uint8_t*>(&fc.coef_prob), sizeof fc.coef_prob)) {
    // The update table is walked in step with the probabilities, so both must have the same
    // layout. A bool is read for each entry, and where it is false the default loaded by
    // read_header stays.
    if (reader.read(*update++)) prob = field(reader, kProbBits);
  }
}

}  // namespace

std::optional<KeyFrame> parse_key_frame(Bytes payload) {
  constexpr uint32_t kInterFrame = 1, kShown = 1 << 4;
  constexpr int kFirstSizeShift = 5, kSizeMask = 0x3FFF;
  ByteReader bytes(payload);
  const uint32_t tag = bytes.le24();
  // Bit 0 of the tag marks an inter frame, bit 4 a shown one, and the size starts at bit 5. Tag
  // 0x290 is a shown key frame with a first partition of 20 bytes.
  const size_t first_size = tag >> kFirstSizeShift;
  if (tag & kInterFrame || first_size > bytes.remaining() || !bytes.accept("\x9D\x01\x2A")) return {};
  const int width = bytes.le16() & kSizeMask;
  const int height = bytes.le16() & kSizeMask;
  if (!bytes.ok() || !is_decodable_size(width, height)) return {};
  // The size was compared while the 7 bytes of start code and dimensions were still unread, so it
  // can exceed the rest by up to 7. The cut keeps the subspan in read_header within the data.
  return KeyFrame{width, height, (tag & kShown) != 0, bytes.rest(), std::min(first_size, bytes.remaining())};
}

// 9.5. A partition is cut where the frame ends.
void read_partitions(Decoder& decoder, Bytes behind_first) {
  constexpr int kSizeBytes = 3;
  decoder.hdr.part_log2 = field(decoder.readers.modes, 2);
  const int last = (1 << decoder.hdr.part_log2) - 1;
  ByteReader data(behind_first);
  // Only the last partition has no stored size, and it takes what remains. With part_log2 at 2
  // there are four partitions, and their table has 3 sizes in 9 bytes.
  ByteReader sizes = data.sub(kSizeBytes * last);
  for (int i = 0; i < last; ++i) decoder.readers.tokens[i] = BoolDecoder(data.take_up_to(sizes.le24()));
  decoder.readers.tokens[last] = BoolDecoder(data.rest());
}

void read_header(Decoder& decoder, const KeyFrame& frame) {
  // Fields not named here become 0, so nothing survives from an earlier frame. The default
  // probabilities have to be loaded after this.
  kvp8td_frame_hdr& hdr =
      decoder.hdr = {.width = frame.width, .height = frame.height, .show_frame = frame.shown};
  kvp8td_default_coef_probs(&hdr);
  kvp8td_init_mbmode_probs(&hdr);
  kvp8td_kf_default_bmode_probs(hdr.kf_bmode_prob);
  kvp8td_default_bmode_probs(hdr.fc.bmode_prob);

  // A reference, so that read_partitions and later the macroblock modes continue from the position
  // reached here.
  BoolDecoder& reader = decoder.readers.modes = BoolDecoder(frame.partitions);
  reader.literal(2);  // color_space and clamping_type
  hdr.seg_enabled = reader.flag();
  if (hdr.seg_enabled) read_segmentation(reader, hdr);
  read_filter(reader, hdr);
  read_partitions(decoder, frame.partitions.subspan(frame.first_size));
  hdr.base_q = field(reader, kQuantiserBits);
  // The list is in stream order. Four bits and a sign give deltas from -15 to 15.
  for (int8_t* delta :
       {&hdr.y1dc_delta, &hdr.y2dc_delta, &hdr.y2ac_delta, &hdr.uvdc_delta, &hdr.uvac_delta}) {
    *delta = reader.optional_signed(kDeltaBits);
  }
  // Read only to move past it.
  reader.flag();  // refresh_entropy_probs
  read_token_probs(reader, hdr.fc);
  hdr.mb_no_coeff_skip = reader.flag();
  if (hdr.mb_no_coeff_skip) hdr.prob_skip_false = field(reader, kProbBits);
}

}  // namespace kpix::vp8

using namespace kpix::vp8;

void kvp8td_default_coef_probs(kvp8td_frame_hdr* hdr) {
  std::memcpy(hdr->fc.coef_prob, kDefaultTokenProbs, sizeof kDefaultTokenProbs);
}

void kvp8td_init_mbmode_probs(kvp8td_frame_hdr* hdr) {
  constexpr uint8_t kSubMvRefProbs[] = {180, 162, 25};
  std::ranges::copy(kKeyLumaProbs, hdr->kf_ymode_prob);
  std::ranges::copy(kKeyChromaProbs, hdr->kf_uv_mode_prob);
  std::ranges::copy(kLumaProbs, hdr->fc.ymode_prob);
  std::ranges::copy(kChromaProbs, hdr->fc.uv_mode_prob);
  std::ranges::copy(kSubMvRefProbs, hdr->fc.sub_mv_ref_prob);
}

void kvp8td_kf_default_bmode_probs(uint8_t probs[10][10][9]) {
  // As a parameter, probs is a pointer, so the size has to come from the table.
  std::memcpy(probs, kKeySubblockProbs, sizeof kKeySubblockProbs);
}

void kvp8td_default_bmode_probs(uint8_t probs[9]) { std::ranges::copy(kSubblockProbs, probs); }
