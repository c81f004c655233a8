// The type-specific data of audio and video streams.
#pragma once

#include <optional>

#include "common/bytes.hpp"

namespace kpix::realmedia {

inline constexpr uint32_t kRealAudioMagic = fourcc_le(".ra\xFD");

struct VideoFormat {
  uint32_t fourcc = 0;
  int width = 0;
  int height = 0;
};

// The spans point into the description.
struct AudioFormat {
  // How the units of a block were shuffled over its packets.
  enum class Order { kPlain, kStored, kColumns, kVoice };

  bool is_aac() const { return fourcc == fourcc_le("raac") || fourcc == fourcc_le("racp"); }
  uint32_t block_size() const { return is_aac() ? 0 : packets_per_block * frame_size; }

  uint32_t fourcc = 0;
  int flavor = 0;
  int sample_rate = 0;
  int bits_per_sample = 0;
  int channels = 0;
  uint32_t bytes_per_minute = 0;
  uint32_t packets_per_block = 0;
  uint32_t frame_size = 0;
  uint32_t unit_bits = 0;
  Order order = Order::kPlain;
  Bytes stored_order;
  Bytes codec_data;
};

// Nothing for a description that refuses its stream.
std::optional<VideoFormat> read_video_format(Bytes description);
std::optional<AudioFormat> read_audio_format(Bytes description);

}  // namespace kpix::realmedia
