// The frames inside a block: lacing, stripped headers and NAL units.
#pragma once

#include "parsers/matroska/ebml.hpp"
#include "parsers/support/nal_units.hpp"

namespace kpix::matroska {

// One frame as it was before muxing: the bytes that were stripped from it, then a range of the file.
class FrameBytes {
 public:
  FrameBytes(FileReader& file, Bytes stripped, int64_t start, int64_t size)
      : file_(file), stripped_(stripped), position_(start), size_(size) {}

  int64_t remaining() const { return static_cast<int64_t>(stripped_.remaining()) + size_; }
  // Both take at most remaining().
  bool read(uint8_t* to, int64_t count);
  void skip(int64_t count);

 private:
  FileReader& file_;
  ByteReader stripped_;
  int64_t position_;
  int64_t size_;
};

// A block behind its track number and timecode (RFC 9559, 10.3).
class Payload {
 public:
  // From the flags byte, where `file` stands. 0 or a kmkvd_err, after which there are no frames.
  int parse(ElementReader& file, const kmkvd_block& block);
  void clear() { count_ = 0; }

  bool flagged_as_key() const;
  bool laced() const;
  int count() const { return count_; }
  // The frames from `first` to before `last`, as stored.
  int64_t size(int first, int last) const { return offsets_[last] - offsets_[first]; }
  FrameBytes frame(FileReader& file, Bytes stripped, int index) const {
    return {file, stripped, start_ + offsets_[index], size(index, index + 1)};
  }

 private:
  static constexpr int kMaxFrames = 256;

  bool read_lace_sizes(ElementReader& file, int count, int64_t end);

  uint8_t flags_ = 0;
  int count_ = 0;
  int64_t start_ = 0;
  uint32_t offsets_[kMaxFrames + 1] = {};
};

// Writes NAL units that stand behind lengths behind start codes instead, or without `to` only measures them.
// The length produced, or a kmkvd_err.
int convert_units(FrameBytes frame, int length_size, uint8_t* to, int room);

// Whether the frame's own bytes make it a key frame; empty when they cannot be read. `length_size` is 0 for
// frames that are not NAL units behind lengths.
std::optional<bool> is_key_frame(FrameBytes frame, int codec_id, int length_size);

}  // namespace kpix::matroska
