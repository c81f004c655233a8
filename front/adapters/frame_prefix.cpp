/*
 * Lays out the bytes that go in front of a frame. An adapter maps a codec to a Prefix,
 * needs_config() tells whether the configuration must be loaded first, and write_prefix() then
 * writes the bytes and gives their count. It does not know the size of its target, so the caller
 * must reserve room beforehand. The VC-1 sequence layer has one writer, shared with
 * kpix_vc1_enc_slm().
 */
#include "front/adapters/frame_prefix.hpp"

#include <algorithm>

#include "common/byte_writer.hpp"

namespace kpix {
namespace {

constexpr size_t kStructCSize = 4;
constexpr size_t kWmv8ConfigSize = 4;

// SMPTE 421M, annex L.2, with an unknown frame count and an empty STRUCT_B.
ByteWriter& write_sequence_layer(ByteWriter& out, Bytes config, int width, int height) {
  // Little-endian order puts the bytes FF FF FF C5 first. The whole layer is 36 bytes: six 32-bit
  // fields and 12 zeros, with height before width.
  constexpr uint32_t kFrameCountAndMarker = 0xC5FFFFFF, kStructBSize = 12;
  out.le32(kFrameCountAndMarker).le32(kStructCSize).bytes(config.first(kStructCSize));
  return out.le32(height).le32(width).le32(kStructBSize).le32(0).le32(0).le32(0);
}

ByteWriter& write_size(ByteWriter& out, const kpix_vid_desc& video) {
  return out.be16(static_cast<uint16_t>(video.width)).be16(static_cast<uint16_t>(video.height));
}

}  // namespace

Prefix prefix_by_codec(int codec_id, Prefix others) {
  switch (codec_id) {
    case KPIX_CODEC_WMV7:
    case KPIX_CODEC_DIV3:
    case KPIX_CODEC_MP43: return Prefix::kSize;
    case KPIX_CODEC_VP8:
    case KPIX_CODEC_VP9: return Prefix::kLength;
    default: return others;
  }
}

bool needs_config(Prefix prefix) {
  return prefix != Prefix::kNone && prefix != Prefix::kSize && prefix != Prefix::kLength;
}

int64_t write_prefix(Prefix prefix, const kpix_vid_desc& video, Bytes config, Bytes frame, uint8_t* to) {
  constexpr int kUnusable = -1;
  const auto length = static_cast<uint32_t>(frame.size());
  ByteWriter out(to);
  switch (prefix) {
    case Prefix::kRefused: return kUnusable;
    case Prefix::kNone: return 0;
    case Prefix::kConfig: return out.bytes(config).size();
    // For 320x240 and a frame of 1000 bytes this writes 01 40 00 F0 00 00 03 E8.
    case Prefix::kSize: return write_size(out, video).be32(length).size();
    case Prefix::kLength: return out.le32(length).le32(0).le32(0).size();

    case Prefix::kSizeAndConfig:
      // Only the upper bound is tested here; the next case refuses fewer than 4 bytes, so together
      // they demand exactly 4.
      if (config.size() > kWmv8ConfigSize) return kUnusable;
      [[fallthrough]];
    case Prefix::kSizeAndConfigHead:
      if (config.size() < kWmv8ConfigSize) return kUnusable;
      return write_size(out, video).bytes(config.first(kWmv8ConfigSize)).be32(length).size();

    case Prefix::kVc1Layer:
      if (config.size() < kStructCSize) return kUnusable;
      return write_sequence_layer(out, config, video.width, video.height).le32(length).le32(0).size();

    // Drops leading bytes until the sequence header's start code is in front. If none is found,
    // the configuration runs empty and is refused.
    case Prefix::kVc1Headers:
      while (!config.empty() && !has_text(config, "\0\0\1\x0F")) config = config.subspan(1);
      return config.empty() ? kUnusable : out.bytes(config).size();

    case Prefix::kVc1HeadersAndFrameCode: {
      constexpr uint32_t kFrameStartCode = 0x10D;
      if (config.empty()) return kUnusable;
      // The test gives 1 if a start code begins at the second byte, which skips the length byte,
      // and 0 otherwise, which keeps the configuration whole.
      out.bytes(config.subspan(has_text(config, "\0\0\1", 1)));
      return has_text(frame, "\0\0\1") ? out.size() : out.be32(kFrameStartCode).size();
    }
  }
  return kUnusable;
}

}  // namespace kpix

int kpix_vc1_enc_slm(const uint8_t* struct_c, int len, uint8_t out[KPIX_VC1_SEQUENCE_LAYER_SIZE], int width,
                     int height) {
  using namespace kpix;
  uint8_t config[kStructCSize];  // a copy, since `out` may be the configuration's own buffer
  if (!out || bytes_of(struct_c, len).size() < sizeof config) return KPIX_ERR_ARG;
  std::copy_n(struct_c, sizeof config, config);
  ByteWriter writer(out);
  write_sequence_layer(writer, config, width, height);
  return KPIX_OK;
}
