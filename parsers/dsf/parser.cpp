// DSF file format 1.01. Its three chunks stand at fixed positions, whatever sizes they declare.
#include "parsers/dsf/kdsffd.h"
#include "parsers/support/chunk_source.hpp"
#include "parsers/tags/id3.hpp"

using namespace kpix;

// Reads the header of a DSF file, hands out its sound as stored and seeks in it. read_info runs
// three steps that each go on where the one before stopped: 28 bytes of file chunk, 52 of format
// and 12 of data header, after which the sound is marked. The tag is read last, at its own offset,
// and the position is put back. Reading and seeking convert between bytes and time with
// `bytes_per_100ns`, which the format step sets.
struct kdsffd_handle : Handle<fourcc_be("DSFF")>, ChunkSource {
  kdsffd_info info = {};
  TagStore tags;
};

namespace {

// The fields read below fill the first 44 bytes; taking all 52 puts the file at the data chunk.
constexpr size_t kFormatChunkSize = 52;
constexpr int64_t kChunkHeaderSize = 12;

int kdsffd_check_dsf(kdsffd_handle& parser) {
  FileReader& file = parser.file;
  kdsffd_info& info = parser.info;
  info.file_id = file.le32();
  file.skip(sizeof(uint64_t));  // the chunk's size
  info.file_size = static_cast<int64_t>(file.le64());
  info.metadata_offset = static_cast<int64_t>(file.le64());
  return file.ok() && info.file_id == fourcc_le("DSD ") ? KPIX_PARSER_OK : int{KDSFFD_ERR_FORMAT};
}

int kdsffd_parse_meta_FMT(kdsffd_handle& parser) {
  ByteReader chunk = parser.file.sub(kFormatChunkSize);
  // The file is too short for a whole format chunk.
  if (!chunk.ok()) return KDSFFD_ERR_FORMAT;
  kdsffd_info& info = parser.info;
  info.format_chunk_id = chunk.le32();
  info.format_chunk_size = static_cast<int64_t>(chunk.le64());
  info.format_version = chunk.le32();
  info.format_id = chunk.le32();
  info.channel_type = chunk.le32();
  info.channels = chunk.le32();
  info.sample_rate = chunk.le32();
  info.bits_per_sample = chunk.le32();
  info.sample_count = saturate<int64_t>(chunk.le64());
  // Refusing a rate of 0 also protects the division for the duration below.
  if (info.channels == 0 || info.channels > kMaxDsdChannels || info.sample_rate == 0 ||
      info.sample_rate > kMaxDsdSampleRate || info.bits_per_sample != 1) {
    return KDSFFD_ERR_UNSUPPORTED;
  }
  // The rate is divided in whole numbers first: two channels at 2,822,400 Hz make 2 x 352,800 =
  // 705,600 bytes a second.
  info.bytes_per_100ns = static_cast<double>(info.channels * (info.sample_rate / 8)) / KPIX_TIME_PER_SECOND;
  // The whole-number division drops the last partial second: 5,000,000 samples at 2,822,400 Hz
  // count as one second.
  info.duration = saturating_mul(info.sample_count / info.sample_rate, KPIX_TIME_PER_SECOND);
  return KPIX_PARSER_OK;
}

void kdsffd_parse_meta_DATA(kdsffd_handle& parser) {
  ByteReader header = parser.file.sub(kChunkHeaderSize);
  if (header.accept("data")) {
    // The declared size includes the 12 bytes of header: 1012 gives 1000. Raising smaller values
    // to 12 first makes them 0 instead of negative.
    parser.info.data_size = std::max(saturate<int64_t>(header.le64()), kChunkHeaderSize) - kChunkHeaderSize;
  }
  // Also reached without a "data" chunk; the sound is then marked as empty.
  parser.mark_data(parser.info.data_size);
}

int read_info(kdsffd_handle& parser) {
  if (const int result = kdsffd_check_dsf(parser); result < 0) return result;
  if (const int result = kdsffd_parse_meta_FMT(parser); result < 0) return result;
  kdsffd_parse_meta_DATA(parser);
  // The answer is ignored, so a missing or unreadable tag does not stop the file from opening.
  if (parser.info.metadata_offset != 0) kdsffd_parse_id3v2(&parser);
  parser.info.tags = &parser.tags;
  parser.info.seekable = 1;
  return KPIX_PARSER_OK;
}

int read_tag(kdsffd_handle& parser) {
  const int64_t position = parser.file.position();
  parser.file.seek(parser.info.metadata_offset);
  const bool found = read_id3v2(parser.file, parser.tags);
  // The next read of sound goes on from the file's position, so the trip to the tag must leave no
  // trace.
  parser.file.seek(position);
  return found ? KDSFFD_TAG_READ : KDSFFD_ERR_UNSUPPORTED;
}

kpix_time current_time(const kdsffd_handle& parser) {
  return whole_part<int64_t>(static_cast<double>(parser.file.position()) / parser.info.bytes_per_100ns);
}

}  // namespace

kdsffd_handle* kdsffd_create(const kcmn_fal_ops* ops, const kpix_time*, kdsffd_info* info, int* err) {
  return create_audio_parser<kdsffd_handle>(ops, info, err, KDSFFD_ERR_MEMORY, read_info);
}

void kdsffd_delete(kdsffd_handle* handle) { delete_handle<kdsffd_handle>(handle); }

int kdsffd_get_info(kdsffd_handle* handle, kdsffd_info* info) {
  return copy_info(handle, info, KDSFFD_ERR_HANDLE);
}

int kdsffd_get_frm(kdsffd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                   kpix_time* end) {
  if (!buffer) return KDSFFD_ERR_HANDLE;
  if (!handle) return KPIX_PARSER_END;
  // A rate below 8 Hz passes the format step but gives 0 bytes per unit of time, by which
  // current_time would divide.
  if (!handle_cast<kdsffd_handle>(handle) || handle->info.bytes_per_100ns == 0) return KDSFFD_ERR_HANDLE;
  set_optional(start, current_time(*handle));
  const int count = handle->read_data(buffer, room);
  set_optional(len, count);
  set_optional(end, current_time(*handle));
  // Asking data_left() reports the end together with the last full read, not one call later.
  return count < room || handle->data_left() == 0 ? KPIX_PARSER_END : KPIX_PARSER_OK;
}

int kdsffd_seek(kdsffd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle) return KPIX_PARSER_END;
  if (!handle_cast<kdsffd_handle>(handle) || !target) return KDSFFD_ERR_HANDLE;
  const kdsffd_info& info = handle->info;
  if (*target < 0 || *target > info.duration) return KPIX_PARSER_END;
  const int64_t byte = whole_part<int64_t>(static_cast<double>(*target) * info.bytes_per_100ns);
  const int64_t group = int64_t{info.channels} * kDsdBlockSize;
  // Subtracting half a group and rounding up gives the nearest group, with a tie going down. For
  // two channels a group is 8192 bytes: byte 5000 becomes 904 and then 8192, while byte 4096
  // becomes 0. Reads then start with the first channel's block.
  handle->seek_data(round_up(byte - group / 2, group));
  set_optional(landed, *target);
  return KPIX_PARSER_OK;
}

int kdsffd_parse_id3v2(kdsffd_handle* handle) { return run_step(handle, KDSFFD_ERR_HANDLE, read_tag); }

int kdsffd_msb(uint32_t word, int) { return word == 0 ? int{KDSFFD_ERR_ZERO_WORD} : KPIX_PARSER_OK; }
