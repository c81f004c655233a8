/*
 * Reads FLV tag headers, searches for tags of one type and tells key frames from other pictures.
 * read_tag() seeks and parses one header, find_tag() repeats that from tag to tag, and the C
 * functions wrap both in with_reader(). A tag passed by reference is written only on success, so
 * callers can keep an earlier one.
 */
#include "parsers/flv/demuxer.hpp"

namespace kpix::flv {

// E.4.1.
kflvd_tag parse_tag(ByteReader header, int64_t position) {
  kflvd_tag tag = {
      .type = header.u8(), .data_size = static_cast<int32_t>(header.be24()), .position = position};
  const uint32_t low_bits = header.be24();
  // The top byte of the time comes after the low 24 bits: low bits of 0x000001 and a byte of 0x01
  // make 0x01000001 milliseconds.
  tag.time = (uint32_t{header.u8()} << 24 | low_bits) * KPIX_TIME_PER_MS;
  tag.stream_id = static_cast<int32_t>(header.be24());
  tag.valid = header.ok();
  return tag;
}

bool read_tag(FileReader& file, int64_t position, kflvd_tag& tag) {
  file.seek(position);
  const kflvd_tag read = parse_tag(file.sub(kTagHeaderSize), position);
  if (read.valid) tag = read;
  return read.valid;
}

bool find_tag(FileReader& file, int64_t position, int type, int limit, int64_t end, kflvd_tag& tag) {
  kflvd_tag met;
  for (int64_t count = 0; position < end; ++count, position = position_after(met)) {
    // A negative limit such as kAnyNumberOfTags is never met, as the count starts at 0.
    if (count == limit) {
      log_line(Log::kError, kLogTag, "tag of stream type %d not found", type);
      return false;
    }
    if (!read_tag(file, position, met)) break;
    if (met.type != type) continue;
    tag = met;
    return true;
  }
  // Both an unreadable tag and the end of the range lead here, but the limit above does not.
  file.seek(end);
  return false;
}

VideoFrame video_frame_of(FileReader& file, const kflvd_tag& tag) {
  constexpr int kKeyFrame = 1;
  if (tag.data_size < 2) return VideoFrame::kNoPicture;
  file.seek(data_position(tag));
  const Bytes head = file.peek(2);
  if (head.size() < 2) return VideoFrame::kUnreadable;
  if ((head[0] & kVideoCodecMask) == kAvc && head[1] != kAvcUnits) return VideoFrame::kNoPicture;
  return head[0] >> 4 == kKeyFrame ? VideoFrame::kKey : VideoFrame::kOther;
}

}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

int kflvd_tag_read(const kcmn_fal_ops* ops, void* file, kflvd_tag* tag) {
  return with_reader(ops, file, KFLVD_ERR_IO, [&](FileReader& reader) -> int {
    return read_tag(reader, reader.position(), *tag) ? 0 : KFLVD_ERR_FORMAT;
  });
}

int kflvd_tag_next(const kcmn_fal_ops* ops, void* file, int64_t position, int type, int limit, int64_t end,
                   kflvd_tag* tag) {
  return with_reader(ops, file, KFLVD_ERR_FAIL, [&](FileReader& reader) -> int {
    return find_tag(reader, position, type, limit, end, *tag) ? 0 : KFLVD_ERR_FAIL;
  });
}
