/*
 * Opens RIFF WAVE files and hands out their sound as stored bytes. Creation walks the chunks once:
 * "fmt " fills the handle's info, then "data" fixes the duration and the range for later reads and
 * seeks, so the format must come first. Times are whole seconds derived from bytes_per_second,
 * which may be zero or negative and has to be checked before dividing by it.
 */
#include "parsers/support/chunk_source.hpp"
#include "parsers/wav/kwavd.h"

using namespace kpix;

struct kwavd_handle : Handle<fourcc_be("WAVD")>, ChunkSource {
  kwavd_info info = {};
};

namespace {

constexpr int32_t kMaxHeaderSize = 1 << 20;
constexpr uint16_t kPcmFormatTag = 1;

// Gives the stored byte rate.
int32_t read_format(FileReader& file, kwavd_info& info) {
  // Other format tags are not refused; codec_id then stays 0.
  if (file.le16() == kPcmFormatTag) info.codec_id = KPIX_CODEC_PCM;
  info.channels = file.le16();
  info.sample_rate = static_cast<int32_t>(file.le32());
  const auto byte_rate = static_cast<int32_t>(file.le32());
  file.skip(sizeof(uint16_t));  // the block alignment
  info.bits_per_sample = file.le16();
  return byte_rate;
}

void describe_data(kwavd_info& info, uint32_t size, int32_t stored_byte_rate) {
  // For example, 44100 Hz with 2 channels of 16 bits gives 1411200 bits, or 176400 bytes, a
  // second.
  const uint32_t bit_rate = static_cast<uint32_t>(info.sample_rate) * info.channels * info.bits_per_sample;
  info.bytes_per_second = bit_rate >= 8 ? static_cast<int32_t>(bit_rate / 8) : stored_byte_rate;
  // Divides before scaling, which drops the fraction: 1000000 bytes at 176400 a second last 5
  // seconds.
  if (info.bytes_per_second > 0) info.duration = size / info.bytes_per_second * KPIX_TIME_PER_SECOND;
}

int kwavd_header_parse(kwavd_handle& parser) {
  FileReader& file = parser.file;
  if (file.le32() != fourcc_le("RIFF")) return KWAVD_ERR_FORMAT;
  const int32_t limit = std::min(static_cast<int32_t>(file.le32()), kMaxHeaderSize);
  if (file.le32() != fourcc_le("WAVE")) return KWAVD_ERR_FORMAT;
  parser.info.tag = kwavd_handle::kTag;

  bool has_format = false;
  int32_t stored_byte_rate = 0;
  while (file.position() < limit) {
    const uint32_t id = file.le32();
    const uint32_t size = file.le32();
    if (!file.ok()) return has_format ? KPIX_PARSER_OK : int{KWAVD_ERR_FORMAT};
    const int64_t chunk_end = file.position() + size;
    if (id == fourcc_le("data")) {
      if (!has_format) break;
      describe_data(parser.info, size, stored_byte_rate);
      parser.mark_data(size);
      return KPIX_PARSER_OK;
    }
    if (id == fourcc_le("fmt ")) {
      stored_byte_rate = read_format(file, parser.info);
      // Looks at the chunk's last byte to make sure that the file really holds all of it.
      file.seek(chunk_end - 1);
      if (!file.ok() || file.peek(1).empty()) break;
      has_format = true;
    }
    // Chunks are padded to an even length, so one of 17 bytes takes up 18.
    file.seek(chunk_end + size % 2);
  }
  return KWAVD_ERR_FORMAT;
}

int64_t current_second(const kwavd_handle& parser) {
  return parser.info.bytes_per_second > 0 ? parser.file.position() / parser.info.bytes_per_second : 0;
}

}  // namespace

kwavd_handle* kwavd_create(const kcmn_fal_ops* ops, kwavd_info* info, int* err) {
  return create_audio_parser<kwavd_handle>(ops, info, err, KWAVD_ERR_MEMORY, [info](kwavd_handle& parser) {
    const int result = kwavd_header_parse(parser);
    // Set before the copy below, so that the caller's record carries it too.
    parser.info.seekable = result == KPIX_PARSER_OK;
    set_optional(info, parser.info);
    return result;
  });
}

void kwavd_delete(kwavd_handle* handle) { delete_handle<kwavd_handle>(handle); }

int kwavd_get_info(kwavd_handle* handle, kwavd_info* info) {
  return copy_info(handle, info, KWAVD_ERR_HANDLE);
}

int kwavd_get_frm(kwavd_handle* handle, void* buffer, int room, int* len, int64_t* start, int64_t* end) {
  if (!handle_cast<kwavd_handle>(handle) || !buffer) return KWAVD_ERR_HANDLE;
  // Must come before the read, which moves the position that the second is computed from.
  set_optional(start, current_second(*handle));
  const int count = handle->read_data(buffer, room);
  set_optional(len, count);
  set_optional(end, current_second(*handle));
  // The last, shorter block arrives together with KPIX_PARSER_END, so a caller must still use its
  // `len` bytes.
  return count < room ? KPIX_PARSER_END : KPIX_PARSER_OK;
}

int kwavd_seek(kwavd_handle* handle, const int64_t* target, int64_t* landed) {
  if (!handle_cast<kwavd_handle>(handle) || !target) return KWAVD_ERR_HANDLE;
  // A rate that is not positive turns the offset into 0, and a huge target saturates instead of
  // overflowing.
  handle->seek_data(saturating_mul(*target, std::max(handle->info.bytes_per_second, 0)));
  set_optional(landed, *target);
  return KPIX_PARSER_OK;
}
