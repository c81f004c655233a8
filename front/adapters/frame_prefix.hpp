// What a decoder needs in front of a container's frame.
#pragma once

#include <span>

#include "common/bytes.hpp"
#include "front/kpix.h"

namespace kpix {

enum class Prefix {
  kRefused,  // the container does not carry this codec in a form that its decoder reads
  kNone,
  kConfig,                  // the codec configuration
  kSize,                    // 16-bit width and height and 32-bit frame length, big-endian
  kSizeAndConfig,           // the same with a configuration of exactly 4 bytes before the length
  kSizeAndConfigHead,       // the same with the first 4 bytes of a longer one
  kLength,                  // 32-bit frame length, little-endian, and 8 zero bytes
  kVc1Layer,                // the sequence layer, the frame length as above, and 4 zero bytes
  kVc1Headers,              // the configuration from its sequence header on
  kVc1HeadersAndFrameCode,  // the configuration less a length byte, and a start code if the frame has none
};

// The prefix of the codecs whose frames come as Video for Windows stores them, and of VP8 and VP9, which is
// the same in AVI, ASF and Matroska; `others` for the rest.
Prefix prefix_by_codec(int codec_id, Prefix others);

bool needs_config(Prefix prefix);

// A prefix is at most this much longer than the configuration.
inline constexpr size_t kMaxPrefixGrowth = KPIX_VC1_SEQUENCE_LAYER_SIZE + 8;

// Writes the prefix for `frame` into `to`, which has room for the configuration and kMaxPrefixGrowth. Gives
// its length, or -1 for a configuration that does not serve.
int64_t write_prefix(Prefix prefix, const kpix_vid_desc& video, Bytes config, Bytes frame, uint8_t* to);

}  // namespace kpix
