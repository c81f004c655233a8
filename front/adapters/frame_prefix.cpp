#include "front/adapters/frame_prefix.hpp"

#include <algorithm>

namespace kpix {
namespace {

constexpr size_t kStructCSize = 4;
constexpr size_t kWmv8ConfigSize = 4;

class Writer {
 public:
  explicit Writer(uint8_t* to) : start_(to), at_(to) {}

  Writer& bytes(Bytes from) {
    copy_bytes(at_, from);
    at_ += from.size();
    return *this;
  }

  Writer& le32(uint32_t value) { return field(value); }
  Writer& be32(uint32_t value) { return field(swap_bytes(value)); }
  Writer& be16(uint32_t value) { return field(swap_bytes(static_cast<uint16_t>(value))); }
  int size() const { return static_cast<int>(at_ - start_); }

 private:
  template <class T>
  Writer& field(T value) {
    return bytes(bytes_of(&value, sizeof value));
  }

  uint8_t* start_;
  uint8_t* at_;
};

// SMPTE 421M, annex L.2, with an unknown frame count and an empty STRUCT_B.
Writer& write_sequence_layer(Writer& out, Bytes config, int width, int height) {
  constexpr uint32_t kFrameCountAndMarker = 0xC5FFFFFF, kStructBSize = 12;
  out.le32(kFrameCountAndMarker).le32(kStructCSize).bytes(config.first(kStructCSize));
  return out.le32(height).le32(width).le32(kStructBSize).le32(0).le32(0).le32(0);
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

int write_prefix(Prefix prefix, const kpix_vid_desc& video, Bytes config, Bytes frame, uint8_t* to) {
  constexpr int kUnusable = -1;
  const auto length = static_cast<uint32_t>(frame.size());
  Writer out(to);
  switch (prefix) {
    case Prefix::kRefused: return kUnusable;
    case Prefix::kNone: return 0;
    case Prefix::kConfig: return out.bytes(config).size();
    case Prefix::kSize: return out.be16(video.width).be16(video.height).be32(length).size();
    case Prefix::kLength: return out.le32(length).le32(0).le32(0).size();

    case Prefix::kSizeAndConfig:
      if (config.size() > kWmv8ConfigSize) return kUnusable;
      [[fallthrough]];
    case Prefix::kSizeAndConfigHead:
      if (config.size() < kWmv8ConfigSize) return kUnusable;
      return out.be16(video.width)
          .be16(video.height)
          .bytes(config.first(kWmv8ConfigSize))
          .be32(length)
          .size();

    case Prefix::kVc1Layer:
      if (config.size() < kStructCSize) return kUnusable;
      return write_sequence_layer(out, config, video.width, video.height).le32(length).le32(0).size();

    case Prefix::kVc1Headers:
      while (!config.empty() && !has_text(config, "\0\0\1\x0F")) config = config.subspan(1);
      return config.empty() ? kUnusable : out.bytes(config).size();

    case Prefix::kVc1HeadersAndFrameCode: {
      constexpr uint32_t kFrameStartCode = 0x10D;
      if (config.empty()) return kUnusable;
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
  Writer writer(out);
  write_sequence_layer(writer, config, width, height);
  return KPIX_OK;
}
