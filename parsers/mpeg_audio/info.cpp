// What the first frame and the tags say about a file.
#include "parsers/mpeg_audio/parser.hpp"
#include "parsers/support/mpeg_audio_header.hpp"
#include "parsers/tags/id3.hpp"

namespace kpix::mpeg_audio {
namespace {

constexpr int kSampleBits = 16;
constexpr int kId3v1Size = 128;

enum XingFlag : uint32_t { kHasFrameCount = 1, kHasByteCount = 2, kHasContents = 4, kHasQuality = 8 };

// Behind the header and layer III's side information.
int xing_offset(const kmp123fd_frame& frame) {
  // The first index tells MPEG-1 from the lower versions, the second two channels from one. MPEG-1
  // stereo has 4 bytes of header and 32 of side information, which makes 36.
  constexpr int kOffsets[2][2] = {{13, 21}, {21, 36}};
  return kOffsets[frame.version == MpegAudioHeader::kMpeg1][frame.channels == 2];
}

void set_audio_size(Parser& parser, int64_t size) { parser.audio_size = std::max<int64_t>(size, 0); }

// The frame that holds a Xing or VBRI header is silent, yet the header's counts include it.
void pass_header_frame(Parser& parser, const kmp123fd_frame& frame) {
  parser.audio_start += frame.size;
  set_audio_size(parser, parser.audio_size - frame.size);
}

void read_frame_count(Parser& parser, const kmp123fd_frame& frame) {
  // A count of 0 keeps the duration estimated from the bit rate. Otherwise 4001 frames of 1152
  // samples at 44100 Hz count as 4000, about 104.49 seconds.
  if (const uint32_t count = parser.file.be32()) {
    parser.info.duration = saturating_mul(frame.duration, count - 1);
  }
}

void read_byte_count(Parser& parser, const kmp123fd_frame& frame) {
  set_audio_size(parser, int64_t{parser.file.be32()} - frame.size);
}

// Each entry is the share of the bytes, in 256ths, that lies before a hundredth of the duration.
bool read_xing_contents(Parser& parser) {
  constexpr int kEntries = 100;
  for (int i = 0; i < kEntries; ++i) {
    // With 2,560,000 bytes of audio, a value of 70 in entry 25 puts a quarter of the duration at
    // offset 700,000. Both the duration and the size must be final before this runs.
    const int64_t offset = mul_div(parser.audio_size, parser.file.u8(), 256);
    if (!parser.index.add(mul_div(i, parser.info.duration, kEntries), parser.audio_start + offset)) {
      return false;
    }
  }
  return true;
}

bool read_xing(Parser& parser, const kmp123fd_frame& frame) {
  // Comes before read_byte_count, which sets the size anew with the header frame already taken
  // off. In the other order that frame would be subtracted twice.
  pass_header_frame(parser, frame);
  const uint32_t flags = parser.file.be32();
  // The fields lie in the file in the order of these tests, so each one present has to be consumed
  // for the next to be read from its place.
  if (flags & kHasFrameCount) read_frame_count(parser, frame);
  if (flags & kHasByteCount) read_byte_count(parser, frame);
  const bool indexed =
      flags & kHasContents ? read_xing_contents(parser) : parser.index.add(0, parser.audio_start);
  if (flags & kHasQuality) parser.file.skip(4);
  return indexed;
}

bool read_vbri(Parser& parser, const kmp123fd_frame& frame) {
  FileReader& file = parser.file;
  pass_header_frame(parser, frame);
  file.skip(6);  // version, delay, quality
  // The byte count precedes the frame count here, the reverse of a Xing header.
  read_byte_count(parser, frame);
  read_frame_count(parser, frame);
  const int count = file.be16();
  const int scale = file.be16();
  const size_t entry_size = file.be16();
  file.skip(2);  // frames per entry

  int64_t position = parser.audio_start;
  if (!parser.index.add(0, position)) return false;
  // An entry is the length of one section in units of scale: the bytes 01 F4 with a scale of 2
  // move the position 1000 bytes on. Point i lies at i/count of the duration. With an entry size
  // outside 1 to 4, the point at time 0 stays the only one.
  for (int i = 1; i <= count && entry_size >= 1 && entry_size <= sizeof(uint32_t); ++i) {
    int64_t length = 0;
    for (size_t byte = 0; byte < entry_size; ++byte) length = length << 8 | file.u8();
    // A table that is cut short keeps the points read so far.
    if (!file.ok()) break;
    position = saturating_add(position, length * scale);
    if (!parser.index.add(mul_div(i, parser.info.duration, count), position)) return false;
  }
  parser.index.end_after_last_point();
  return true;
}

// From the reader at the first frame. False when memory runs out.
bool read_index(Parser& parser, const kmp123fd_frame& frame) {
  parser.file.skip(xing_offset(frame));
  const uint32_t id = parser.file.be32();
  // "Info" marks the same layout in a file of constant bit rate, so it is read like "Xing" but
  // does not set vbr.
  parser.info.vbr = id == fourcc_be("Xing") || id == fourcc_be("VBRI");
  if (id == fourcc_be("Xing") || id == fourcc_be("Info")) return read_xing(parser, frame);
  return id == fourcc_be("VBRI") ? read_vbri(parser, frame) : parser.index.add(0, parser.audio_start);
}

int read_info(Parser& parser) {
  FileReader& file = parser.file;
  file.seek(0);
  // starts_frame compares the ends of frames with these bounds, so values from an earlier call
  // must not remain during the search.
  parser.audio_start = 0;
  parser.audio_size = file.size();
  kmp123fd_frame frame;
  if (!find_frame(parser, frame)) return KMP123FD_ERR_FORMAT;

  parser.audio_start = file.position();
  parser.audio_size = file.remaining();
  // The duration is a first estimate from one frame's bit rate: 4,000,000 bytes at 16,000 a second
  // last 250 seconds. read_index may replace it, and therefore runs later.
  parser.info = {.codec_id = KMP123FD_FORMAT_TAG,
                 .max_frame_bytes = KMP123FD_MAX_FRAME_BYTES,
                 .sample_rate = frame.sample_rate,
                 .bits_per_sample = kSampleBits,
                 .channels = frame.channels,
                 .samples_per_frame = frame.samples,
                 .seekable = true,
                 .bytes_per_second = frame.bytes_per_second,
                 .layer = frame.layer,
                 .duration = mul_div(parser.audio_size, KPIX_TIME_PER_SECOND, frame.bytes_per_second)};
  parser.clock = {};
  parser.index = {};
  // read_vbri stops at a reader in error, so an error left by the search has to go first.
  file.clear_error();
  if (!read_index(parser, frame)) return KMP123FD_ERR_MEMORY;

  const bool has_id3v1 = !parser.has_id3v2 && kmp123fd_parse_id3v1(&parser) == KPIX_PARSER_OK;
  if (has_id3v1) set_audio_size(parser, parser.audio_size - kId3v1Size);
  if (has_id3v1 || parser.has_id3v2) parser.info.tags = &parser.tags;
  // Set after the tags are read, for from here on pass_id3v2 no longer writes to the store.
  parser.tags_given_out = true;
  file.seek(parser.audio_start);
  return KPIX_PARSER_OK;
}

}  // namespace
}  // namespace kpix::mpeg_audio

using namespace kpix;
using namespace kpix::mpeg_audio;

kmp123fd_handle* kmp123fd_create(const kcmn_fal_ops* ops, const kpix_time*, kmp123fd_info* info, int* err) {
  return create_audio_parser<Parser>(ops, info, err, KMP123FD_ERR_MEMORY, read_info);
}

void kmp123fd_delete(kmp123fd_handle* handle) { delete_handle<Parser>(handle); }

int kmp123fd_get_info(kmp123fd_handle* handle, kmp123fd_info* info) {
  if (!handle_cast<Parser>(handle)) return KMP123FD_ERR_HANDLE;
  const int result = read_info(*handle);
  if (result == KPIX_PARSER_OK) set_optional(info, handle->info);
  return result;
}

int kmp123fd_parse_xing(kmp123fd_handle* handle, const kmp123fd_frame* frame) {
  if (!handle_cast<Parser>(handle) || !frame) return KMP123FD_ERR_HANDLE;
  return read_xing(*handle, *frame) ? 0 : KMP123FD_ERR_MEMORY;
}

int kmp123fd_parse_id3v2(kmp123fd_handle* handle) {
  if (!handle_cast<Parser>(handle)) return KMP123FD_ERR_HANDLE;
  if (!read_id3v2(handle->file, handle->tags)) return KMP123FD_ERR_UNSUPPORTED;
  handle->has_id3v2 = true;
  return KPIX_PARSER_OK;
}

int kmp123fd_parse_id3v1(kmp123fd_handle* handle) {
  if (!handle_cast<Parser>(handle)) return KMP123FD_ERR_HANDLE;
  // Looking for the tag moves the reader, which is put back whether or not one is found.
  const int64_t position = handle->file.position();
  const bool found = read_id3v1(handle->file, handle->tags);
  handle->file.seek(position);
  return found ? 0 : KMP123FD_ERR_FORMAT;
}
