// As much of the headers of ITU-T H.265 as says what a decoder will allocate. Readers start behind the NAL
// unit header, on data without emulation prevention bytes.
#pragma once

#include <optional>

#include "common/bit_reader.hpp"

namespace kpix::hevc {

inline constexpr uint32_t kMaxSequenceSets = 16;
inline constexpr uint32_t kMaxPictureSets = 64;
inline constexpr uint32_t kMaxReferenceSets = 64;
inline constexpr uint32_t kMaxReferences = 16;

// A short-term reference picture set.
struct ReferenceSet {
  int32_t distances[kMaxReferences];  // the earlier pictures and then the later ones, each nearest first
  uint8_t count;
  uint8_t used;  // by the picture itself
};

struct SequenceSet {
  uint32_t id;
  uint32_t chroma_format;
  int64_t width, height;
  int order_bits;
  uint32_t reference_set_count;
  ReferenceSet reference_sets[kMaxReferenceSets];
  bool has_long_term;
  uint32_t long_term_candidates;
};

struct PictureSet {
  uint32_t id;
  uint32_t sequence_id;
  bool has_output_flag;
  int extra_header_bits;
};

[[nodiscard]] bool read_sequence_set(BitReader bits, SequenceSet& sps);
[[nodiscard]] bool read_picture_set(BitReader bits, PictureSet& pps);

// For the first slice of a 4:2:0 CRA or BLA picture, from behind slice_pic_parameter_set_id: how many
// pictures a decoder that starts here makes up in place of its references.
std::optional<int64_t> count_missing_references(BitReader bits, const SequenceSet& sps,
                                                const PictureSet& pps);

}  // namespace kpix::hevc
