/*
 * Reads a sample's bytes and guesses from them whether it is a key frame. Samples stored as
 * length-prefixed NAL units are walked with NalUnits, and each length is replaced by a start code
 * on the way out; other samples are copied as they are. The walker seeks to its own position
 * before each unit, so its callers may read a unit in part or not at all. Without a buffer, the
 * same path only works out the length that a read would give.
 */
#include "parsers/mp4/sample_data.hpp"

#include "parsers/mp4/box_walker.hpp"

namespace kpix::mp4 {
namespace {

constexpr size_t kProbeSize = 128;

// The file stands at a unit of `size` bytes.
bool is_slice_ahead(FileReader& file, uint32_t size) {
  const Bytes head = size > 0 ? file.peek(1) : Bytes();
  return !head.empty() && is_h264_slice(head[0]);
}

int read_units(FileReader& file, NalUnits units, uint8_t* buffer, int capacity, bool before_first_slice) {
  int64_t total = 0;
  while (const auto size = units.next()) {
    if (before_first_slice && is_slice_ahead(file, *size)) break;
    // `at` is where this unit begins and `total` where it ends, start code included. The sum is
    // checked before anything of the unit is written, but earlier units are already in the buffer
    // when KMP4FD_ERR_BUFFER is returned.
    const int64_t at = std::exchange(total, total + int64_t{sizeof kNalStartCode} + *size);
    if (total > (buffer ? capacity : INT_MAX)) return KMP4FD_ERR_BUFFER;
    if (!buffer) continue;
    copy_bytes(buffer + at, kNalStartCode);
    if (!file.read(buffer + at + sizeof kNalStartCode, *size)) return KMP4FD_ERR_IO;
  }
  return units.status() != KPIX_PARSER_OK ? units.status() : static_cast<int>(total);
}

// Of each unit only the header is taken, so that long messages do not hide the first slice.
size_t read_unit_heads(FileReader& file, NalUnits units, uint8_t (&probe)[kProbeSize]) {
  constexpr uint32_t kHeadSize = 2;
  size_t length = 0;
  while (length + sizeof kNalStartCode + kHeadSize <= kProbeSize) {
    const auto size = units.next();
    if (!size) break;
    copy_bytes(probe + length, kNalStartCode);
    length += sizeof kNalStartCode;
    length += file.read_up_to(probe + length, std::min(*size, kHeadSize));
  }
  return length;
}

}  // namespace

std::optional<uint32_t> NalUnits::next() {
  if (left_ == 0) return {};
  // The caller may have run into an error or stopped anywhere in the last unit, so both the error
  // and the position are set anew.
  file_.clear_error();
  file_.seek(next_);
  uint32_t size = 0;
  for (uint32_t i = 0; i < length_size_; ++i) size = size << 8 | file_.u8();
  if (!file_.ok() || left_ <= length_size_) {
    status_ = file_.ok() ? KMP4FD_ERR_DATA : KMP4FD_ERR_IO;
    return {};
  }
  // A unit that claims more than the sample holds is cut at the sample's end. With 10 bytes left,
  // a 4-byte length of 20 becomes 6, and the walk ends after it.
  size = std::min(size, left_ - length_size_);
  left_ -= length_size_ + size;
  next_ = saturating_add(file_.position(), size);
  return size;
}

int read_sample(FileReader& file, const Track& track, Extent sample, uint8_t* buffer, int capacity,
                Reach reach) {
  if (track.nal_length_size > 0) {
    const bool before_first_slice = reach == Reach::kBeforeFirstSlice &&
                                    kcmn_fcc2mt_vid(static_cast<int>(track.format)) == KPIX_CODEC_H264;
    return read_units(file, NalUnits(file, sample, track.nal_length_size), buffer, capacity,
                      before_first_slice);
  }
  // Without a buffer the limit is INT_MAX, because the length is returned as an int whose negative
  // values are errors.
  if (int64_t{sample.size} > (buffer ? capacity : INT_MAX)) return KMP4FD_ERR_BUFFER;
  file.seek(sample.offset);
  return !buffer || file.read(buffer, sample.size) ? static_cast<int>(sample.size) : int{KMP4FD_ERR_IO};
}

bool looks_like_key_frame(FileReader& file, const Track& track, Extent sample) {
  // Samples in these formats count as key frames without a look at the file.
  if (is_one_of(track.format, {fourcc_le("mp4a"), fourcc_le("samr"), fourcc_le("sawb"), fourcc_le("sqcp"),
                               kFormatMpegAudio, kFormatAac, fourcc_le("vc-1")})) {
    return true;
  }
  uint8_t probe[kProbeSize];
  file.seek(sample.offset);
  const size_t length = track.nal_length_size > 0
                            ? read_unit_heads(file, NalUnits(file, sample, track.nal_length_size), probe)
                            : file.read_up_to(probe, std::min<size_t>(sample.size, kProbeSize));
  return kcmn_is_vkeyfrm(kcmn_fcc2mt_vid(static_cast<int>(track.format)), probe, static_cast<int>(length));
}

}  // namespace kpix::mp4
