// The tags of an FLV file (Adobe Flash Video File Format Specification 10.1, annex E).
#pragma once

#include "common/file_reader.hpp"
#include "parsers/flv/kflvd_tools.h"

namespace kpix::flv {

inline constexpr int kTagHeaderSize = 11;
inline constexpr int kTagTrailerSize = 4;  // PreviousTagSize
inline constexpr int kAnyNumberOfTags = -1;

// E.4.3.1.
enum VideoCodec { kSorenson = 2, kScreen = 3, kVp6 = 4, kVp6Alpha = 5, kScreen2 = 6, kAvc = 7 };
inline constexpr int kVideoCodecMask = 15;  // of a video tag's first byte
enum AvcPacket { kAvcSequenceHeader = 0, kAvcUnits = 1 };
inline constexpr int kAvcHeaderSize = 5;

inline constexpr uint32_t kAvcFourcc = fourcc_le("h264");
inline constexpr uint32_t kAacFormatTag = 0xFF;

constexpr bool is_media_tag(int type) { return type == KFLVD_TAG_AUDIO || type == KFLVD_TAG_VIDEO; }
constexpr bool is_known_tag(int type) { return is_media_tag(type) || type == KFLVD_TAG_SCRIPT; }

constexpr int64_t data_position(const kflvd_tag& tag) { return saturating_add(tag.position, kTagHeaderSize); }
constexpr int64_t position_after(const kflvd_tag& tag) {
  return saturating_add(data_position(tag), int64_t{tag.data_size} + kTagTrailerSize);
}

kflvd_tag parse_tag(ByteReader header, int64_t position);
// Both leave the file at the tag's data.
bool read_tag(FileReader& file, int64_t position, kflvd_tag& tag);
bool find_tag(FileReader& file, int64_t position, int type, int limit, int64_t end, kflvd_tag& tag);

// AVC marks its sequence headers and ends of sequence as key frames too.
enum class VideoFrame { kUnreadable, kKey, kOther, kNoPicture };
VideoFrame video_frame_of(FileReader& file, const kflvd_tag& tag);

// Runs `work` on a caller's file, and leaves that where the reader ended.
template <class Work>
int with_reader(const kcmn_fal_ops* ops, void* handle, int failure, Work work) {
  FileReader file;
  if (!ops || !file.borrow(*ops, handle)) return failure;
  const int result = work(file);
  const int64_t position = file.position();
  file.close();
  return ops->setpos(handle, &position) == 0 || result != KPIX_PARSER_OK ? result : failure;
}

}  // namespace kpix::flv
