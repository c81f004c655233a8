/*
 * Decodes the format descriptions of audio and video streams, which come from a stream's chunk or
 * from the start of a plain audio file. Fields are read at fixed offsets that depend on the
 * version, so each version first checks its smallest size or the state of its last read.
 * `read_audio_format` picks the version and then settles by codec how the units of a block are
 * ordered. An empty result means that the description is refused.
 */
#include "parsers/realmedia/descriptions.hpp"

#include "common/byte_reader.hpp"
#include "parsers/realmedia/krmfd.h"

namespace kpix::realmedia {
namespace {

bool read_version_3(ByteReader description, AudioFormat& format) {
  const uint32_t header_size = description.at(6).be16();
  // The size does not count the first eight bytes, so the codec is in the last four of the header:
  // for a size of 50 at offsets 54 to 57.
  ByteReader fourcc = description.at(header_size + 4);
  format = {.fourcc = fourcc.le32(), .sample_rate = 8000, .bits_per_sample = 16, .channels = 1};
  return fourcc.ok();
}

// Versions 4 and 5 begin alike.
void read_block_layout(ByteReader description, AudioFormat& format) {
  // Nothing is checked here; the callers have made sure of the size.
  format.flavor = description.at(22).be16();
  format.bytes_per_minute = description.at(32).be32();
  format.packets_per_block = description.at(40).be16();
  format.frame_size = description.at(42).be16();
}

bool read_version_4(ByteReader description, AudioFormat& format) {
  constexpr size_t kMinSize = 73;
  if (description.remaining() < kMinSize || !description.at(8).accept(".ra4")) return false;
  read_block_layout(description, format);
  format.sample_rate = description.at(48).be16();
  format.bits_per_sample = description.at(52).be16();
  format.channels = description.at(54).be16();
  format.fourcc = description.at(62).le32();
  return true;
}

bool read_version_5(ByteReader description, AudioFormat& format) {
  // The codec data size at offset 74 must fit, even without a table in front of it.
  constexpr size_t kMinSize = 78;
  constexpr uint32_t kMaxUnitsInOrder = 100;
  if (description.remaining() < kMinSize || !description.at(8).accept(".ra5")) return false;
  read_block_layout(description, format);
  const uint32_t unit_size = description.at(44).be16();
  format.unit_bits = 8 * unit_size;
  format.sample_rate = description.at(50).be16();
  format.bits_per_sample = description.at(58).be16();
  format.channels = description.at(60).be16();
  format.fourcc = description.at(66).le32();
  const bool interleaved = description.peek(70);
  const bool has_table = description.peek(73);

  // Four packets of 600 bytes with units of 60 hold 40 units. A unit size of 0 gives none instead
  // of a division by zero.
  const uint32_t units = unit_size ? format.packets_per_block * format.frame_size / unit_size : 0;
  ByteReader rest = description.at(74);
  if (has_table) {
    // Two bytes per unit. This moves `rest` on, so for 40 units the codec data size is read at 154
    // instead of 74.
    format.stored_order = rest.take(uint64_t{2} * units);
    if (!format.stored_order.empty()) format.order = AudioFormat::Order::kStored;
  } else if (interleaved && units && format.packets_per_block != 1) {
    format.order = AudioFormat::Order::kColumns;
  } else if (units > kMaxUnitsInOrder && !format.is_aac() && format.fourcc != fourcc_le("sipr")) {
    // Blocks this large need an order, except for AAC, which is not read in blocks, and "sipr",
    // which gets its own order later.
    return false;
  }

  const uint32_t codec_data_size = rest.be32();
  // A description cut short gives the bytes that are there; the limit applies to the declared
  // size.
  format.codec_data = rest.take_up_to(codec_data_size);
  return codec_data_size <= KRMFD_MAX_CODEC_DATA;
}

}  // namespace

std::optional<VideoFormat> read_video_format(Bytes description) {
  constexpr size_t kMinSize = 22;
  if (description.size() < kMinSize || has_text(description, "MLTI")) return {};
  ByteReader fields = ByteReader(description).at(8);
  return VideoFormat{.fourcc = fields.le32(), .width = fields.be16(), .height = fields.be16()};
}

std::optional<AudioFormat> read_audio_format(Bytes description) {
  const ByteReader fields(description);
  AudioFormat format;
  // Without the magic this is no error: the answer is a format with its defaults.
  if (fields.at(0).le32() != kRealAudioMagic) return format;
  const int version = fields.at(4).be16();
  if (version == 3 && !read_version_3(fields, format)) return {};
  if (version == 4 && !read_version_4(fields, format)) return {};
  if (version == 5 && !read_version_5(fields, format)) return {};

  if (format.fourcc == fourcc_le("sipr")) {
    format.order = AudioFormat::Order::kVoice;
    // Six packets hold 96 units: with 232 bytes each that is 11136 bits, or 116 per unit, half the
    // frame size. This replaces any order the description asked for.
    format.unit_bits = format.frame_size / 2;
  } else if (format.fourcc != fourcc_le("cook") && format.fourcc != fourcc_le("atrc")) {
    // Only "cook" and "atrc" keep the order read above.
    format.order = AudioFormat::Order::kPlain;
  }
  return format;
}

}  // namespace kpix::realmedia
