/*
 * Splits a block into its frames and rewrites NAL units that stand behind lengths so that they
 * stand behind start codes. Payload::parse reads the flags and lace sizes once and keeps offsets;
 * frame() then hands out a FrameBytes, a cursor that joins stripped bytes in memory with a range
 * of the file. convert_units and is_key_frame take that cursor by value, so one frame can be
 * measured, tested and converted in turn, each time from its start, although the shared file's
 * position moves. modify_nal_header3 runs the same conversion on a caller's file without a
 * Payload.
 */
#include "parsers/matroska/payload.hpp"

namespace kpix::matroska {
namespace {

constexpr uint8_t kKeyFlag = 0x80;
constexpr uint8_t kLacingMask = 0x06;
// The values are the flag bits in place, so they compare with flags_ & kLacingMask without a
// shift.
enum Lacing { kXiphLacing = 2, kFixedLacing = 4, kEbmlLacing = 6 };

constexpr int kMaxLengthSize = 4;
constexpr int kStartCodeSize = sizeof kNalStartCode;

// Each gives the next lace size, or a negative number.
int64_t xiph_size(ElementReader& file, int64_t end) {
  // A byte of 255 means that the size goes on: 255, 255, 10 make 520, and 255, 0 make 255. A size
  // still unfinished at the block's end gives -1.
  for (int64_t size = 0; file.position() < end;) {
    const uint8_t byte = file.u8();
    size += byte;
    if (byte != UINT8_MAX) return size;
  }
  return -1;
}

int64_t ebml_size(ElementReader& file, std::optional<int64_t> previous) {
  const int64_t start = file.position();
  uint64_t value = 0;
  if (!file.vint(kMaxShortLength, value)) return -1;
  // Sizes after the first are signed differences, stored with a bias of 63 for one byte and 8191
  // for two. After a size of 500, a one-byte value of 67 gives 500 + 67 - 63 = 504. The sum can be
  // negative, which read_lace_sizes refuses.
  const int64_t bias = (int64_t{1} << (7 * (file.position() - start) - 1)) - 1;
  return static_cast<int64_t>(value) + (previous ? *previous - bias : 0);
}

// The length of the next unit, cut to what remains, or -1. The frame must hold a length field.
int64_t unit_length(FrameBytes& frame, int length_size) {
  uint8_t field[kMaxLengthSize];
  if (!frame.read(field, length_size)) return -1;
  return std::min(static_cast<int64_t>(big_endian(bytes_of(field, length_size))), frame.remaining());
}

std::optional<bool> has_key_unit(FrameBytes& frame, int codec_id, int length_size) {
  // Only parameter sets and messages come before a picture's first slice.
  constexpr int kMaxUnits = 64;
  // The strict comparison keeps unit_length's precondition and ends the loop on a tail that holds
  // no more than a length field.
  for (int i = 0; i < kMaxUnits && frame.remaining() > length_size; ++i) {
    const int64_t length = unit_length(frame, length_size);
    if (length == 0) continue;
    uint8_t head[kStartCodeSize + 1];
    copy_bytes(head, kNalStartCode);
    if (length < 0 || !frame.read(&head[kStartCodeSize], 1)) return {};
    if (kcmn_is_vkeyfrm(codec_id, head, sizeof head)) return true;
    // One byte of the unit was already read into `head`.
    frame.skip(length - 1);
  }
  return false;
}

}  // namespace

bool FrameBytes::read(uint8_t* to, int64_t count) {
  const Bytes head = stripped_.take_up_to(count);
  copy_bytes(to, head);
  const int64_t rest = count - static_cast<int64_t>(head.size());
  // The file is shared, so its position is set anew before each read. By now the stripped bytes
  // are used up or `rest` is 0, so skip() moves only the file range.
  file_.seek(position_);
  skip(rest);
  return rest == 0 || file_.read(to + head.size(), static_cast<size_t>(rest));
}

void FrameBytes::skip(int64_t count) {
  const int64_t rest = count - static_cast<int64_t>(stripped_.take_up_to(count).size());
  position_ = saturating_add(position_, rest);
  size_ -= rest;
}

bool Payload::flagged_as_key() const { return flags_ & kKeyFlag; }
bool Payload::laced() const { return flags_ & kLacingMask; }

int Payload::parse(ElementReader& file, const kmkvd_block& block) {
  const int64_t end = element_of(block).end();
  clear();
  file.clear_error();
  flags_ = file.u8();
  const int count = laced() ? file.u8() + 1 : 1;
  if ((flags_ & kLacingMask) == kFixedLacing && count == kMaxFrames) return KMKVD_ERR_STATE;
  if (!read_lace_sizes(file, count, end) || !file.ok()) return KMKVD_ERR_READ;
  start_ = file.position();
  // The lace sizes were checked while later size bytes were still unread, so their sum is checked
  // again from the real start. What is left is the last frame: sizes 100 and 150 in 400 bytes give
  // offsets 0, 100, 250, 400.
  if (end - start_ < offsets_[count - 1]) return KMKVD_ERR_READ;
  offsets_[count] = static_cast<uint32_t>(end - start_);
  count_ = count;
  return KPIX_PARSER_OK;
}

// The last frame's size is never stored.
bool Payload::read_lace_sizes(ElementReader& file, int count, int64_t end) {
  std::optional<int64_t> size;
  for (int i = 1; i < count; ++i) {
    switch (flags_ & kLacingMask) {
      case kXiphLacing: size = xiph_size(file, end); break;
      case kEbmlLacing: size = ebml_size(file, size); break;
      // Nothing is read here, so each pass gives the same size; the last frame also takes the
      // remainder, as 33, 33 and 34 of 100 bytes.
      default: size = (end - file.position()) / count;
    }
    const int64_t offset = offsets_[i - 1] + *size;
    if (*size < 0 || offset > end - file.position()) return false;
    offsets_[i] = static_cast<uint32_t>(offset);
  }
  return true;
}

int convert_units(FrameBytes frame, int length_size, uint8_t* to, int room) {
  int produced = 0;
  while (frame.remaining() > length_size) {
    const int64_t length = unit_length(frame, length_size);
    if (length < 0) return KMKVD_ERR_READ;
    // The sum is 64 bits wide and is checked before anything is written. Measuring ignores `room`
    // but stops at INT_MAX, so `produced` stays an int.
    if (produced + length + kStartCodeSize > (to ? room : INT_MAX)) return KMKVD_ERR_ROOM;
    if (to) {
      copy_bytes(to + produced, kNalStartCode);
      if (!frame.read(to + produced + kStartCodeSize, length)) return KMKVD_ERR_READ;
    } else {
      frame.skip(length);
    }
    produced += kStartCodeSize + static_cast<int>(length);
  }
  return produced > 0 ? produced : KMKVD_ERR_READ;
}

std::optional<bool> is_key_frame(FrameBytes frame, int codec_id, int length_size) {
  if (length_size != 0) return has_key_unit(frame, codec_id, length_size);
  constexpr int kWindowSize = 132;
  uint8_t window[kWindowSize];
  const int size = static_cast<int>(std::min<int64_t>(frame.remaining(), kWindowSize));
  if (!frame.read(window, size)) return {};
  return kcmn_is_vkeyfrm(codec_id, window, size) != 0;
}

}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

int modify_nal_header2(const kcmn_fal_ops* ops, void* file, void* buf, int size, int room, int length_size,
                       int* len) {
  return modify_nal_header3(ops, file, buf, size, room, length_size, len, 0, nullptr);
}

int modify_nal_header3(const kcmn_fal_ops* ops, void* file, void* buf, int size, int room, int length_size,
                       int* len, int prefix_size, const uint8_t* prefix) {
  if (!len || size < 0 || length_size < 1 || length_size > kMaxLengthSize) return KMKVD_ERR_READ;
  LentFile reader(ops, file);
  const int64_t start = reader.position();
  const int produced = convert_units({reader, bytes_of(prefix, prefix_size), start, size}, length_size,
                                     static_cast<uint8_t*>(buf), room);
  *len = std::max(produced, 0);
  // The position depends only on `size`, not on how far the conversion came.
  reader.seek(saturating_add(start, buf ? size : 0));
  const int moved = reader.finish(true);
  return produced < 0 ? produced : moved;
}
