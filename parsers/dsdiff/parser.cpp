// The operations, and the change from DSDIFF's order of bits and bytes to DSF's.
#include "parsers/dsdiff/parser.hpp"

using namespace kpix;

namespace {

// Provides the public DSDIFF operations on top of the chunk parser. Creating a handle runs
// read_info, which parses the chunks, returns to the start of the sound and settles the duration.
// kdfffd_get_frm then reads sound with the channels' bytes interleaved and writes it channel by
// channel with the bits of each byte reversed. Times and seek positions both derive from the bit
// rate of all channels together.
uint32_t bit_rate(const kdfffd_info& info) { return info.sample_rate * info.channels; }

// How long that many bytes of plain sound play.
kpix_time time_of_bytes(const kdfffd_info& info, int64_t bytes) {
  if (bit_rate(info) == 0) return 0;
  return whole_part<int64_t>(static_cast<double>(bytes) * 8 / bit_rate(info) * KPIX_TIME_PER_SECOND);
}

int read_info(kdfffd_handle& parser, kpix_time* duration) {
  if (const int result = dsdiff::kdfffd_check_dff(parser); result < 0) return result;
  if (const int result = dsdiff::kdfffd_parse_chunk(parser); result < 0) return result;
  // Parsing ends behind the sound, so this step is needed both for the first read and for
  // data_left() below to count all of it.
  parser.seek_data(0);

  kdfffd_info& info = parser.info;
  info.seekable = 1;
  info.bits_per_sample = 1;
  info.tags = &parser.tags;
  // The caller's duration comes first, then DST frames over their rate (750 at 75 make 10
  // seconds), then the length of the sound in bytes.
  if (duration) info.duration = *duration;
  if (info.duration == 0) {
    info.duration = mul_div(info.dst_frame_count, KPIX_TIME_PER_SECOND, info.dst_frame_rate);
  }
  if (info.duration == 0) info.duration = time_of_bytes(info, parser.data_left());
  set_optional(duration, info.duration);
  return KPIX_PARSER_OK;
}

uint8_t reverse_bits(unsigned byte) {
  // Swaps halves, then pairs, then neighbours: 0x01 becomes 0x10, 0x40 and 0x80.
  byte = (byte & 0x0F) << 4 | byte >> 4;
  byte = (byte & 0x33) << 2 | (byte >> 2 & 0x33);
  return static_cast<uint8_t>((byte & 0x55) << 1 | (byte >> 1 & 0x55));
}

}  // namespace

kdfffd_handle* kdfffd_create(const kcmn_fal_ops* ops, kpix_time* duration, kdfffd_info* info, int* err) {
  if (!info) return fail_create(err, KDFFFD_ERR_MEMORY);
  return create_audio_parser<kdfffd_handle>(
      ops, info, err, KDFFFD_ERR_MEMORY, [=](kdfffd_handle& parser) { return read_info(parser, duration); });
}

void kdfffd_delete(kdfffd_handle* handle) { delete_handle<kdfffd_handle>(handle); }

int kdfffd_get_info(kdfffd_handle* handle, kdfffd_info* info) {
  return copy_info(handle, info, KDFFFD_ERR_HANDLE);
}

int kdfffd_get_frm(kdfffd_handle* handle, void* buffer, int, int* len, kpix_time* start, kpix_time* end) {
  if (!handle_cast<kdfffd_handle>(handle)) return KDFFFD_ERR_HANDLE;
  set_optional(len, 0);
  const int channels = handle->info.channels;
  if (!buffer || channels == 0) return KPIX_PARSER_END;

  // Zeroed so that a short read leaves silence bytes of 0 behind the sound.
  uint8_t interleaved[kMaxDsdChannels * kDsdBlockSize] = {};
  set_optional(start, time_of_bytes(handle->info, handle->file.position()));
  const int count = handle->read_data(interleaved, channels * kDsdBlockSize);
  set_optional(len, count);
  set_optional(end, time_of_bytes(handle->info, handle->file.position()));

  auto* to = static_cast<uint8_t*>(buffer);
  for (int channel = 0; channel < channels; ++channel) {
    // With two channels, channel 1 collects bytes 1, 3, 5 and so on.
    for (int i = 0; i < kDsdBlockSize; ++i) *to++ = reverse_bits(interleaved[i * channels + channel]);
  }
  return count < channels * kDsdBlockSize ? KPIX_PARSER_END : KPIX_PARSER_OK;
}

int kdfffd_seek(kdfffd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle_cast<kdfffd_handle>(handle) || !target) return KDFFFD_ERR_HANDLE;
  // Dividing first drops the fraction of a second: at 5,644,800 bits a second, a target of 2.7
  // seconds gives byte 1,411,200.
  handle->seek_data(saturating_mul(*target / KPIX_TIME_PER_SECOND, bit_rate(handle->info)) / 8);
  set_optional(landed, *target);
  return KPIX_PARSER_OK;
}
