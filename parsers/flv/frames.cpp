// A stream's frames, one to a tag.
#include "parsers/flv/demuxer.hpp"
#include "parsers/support/nal_units.hpp"

namespace kpix::flv {
namespace {

// The caller's buffer. What does not fit, or is only asked about, is counted and passed over.
class Output {
 public:
  Output(void* buffer, int room) : buffer_(static_cast<uint8_t*>(buffer)), room_(room) {}

  void add(Bytes bytes) {
    if (uint8_t* to = claim(bytes.size())) copy_bytes(to, bytes);
  }

  // Data that is not stored is still skipped, so the file ends up behind it either way and the
  // next unit can be read.
  void add(FileReader& file, uint32_t count) {
    if (uint8_t* to = claim(count)) {
      file.read(to, count);
    } else {
      file.skip(count);
    }
  }

  int size() const { return size_; }
  // A size query has no buffer and so never overflows.
  bool overflowed() const { return buffer_ && size_ > room_; }

 private:
  // A tag's 24-bit size keeps the sum far below INT_MAX.
  uint8_t* claim(size_t count) {
    // The size grows even when the bytes do not fit. With room for 10, adding 8 and then 4 stores
    // the first 8 and reports 12; nothing later is stored either, so no gap arises in the buffer.
    const int at = std::exchange(size_, size_ + static_cast<int>(count));
    return buffer_ && size_ <= room_ ? buffer_ + at : nullptr;
  }

  uint8_t* buffer_;
  int room_;
  int size_ = 0;
};

// Replaces each unit's length prefix with a start code. A length beyond the tag is cut to what is
// left: with 20 bytes, a 4-byte prefix and a stated length of 30, 16 bytes are taken.
void read_units(FileReader& file, uint32_t left, uint32_t length_size, Output& out) {
  while (left >= length_size && file.ok()) {
    uint32_t length = 0;
    for (uint32_t i = 0; i < length_size; ++i) length = length << 8 | file.u8();
    left -= length_size;
    length = std::min(length, left);
    left -= length;
    out.add(kNalStartCode);
    out.add(file, length);
  }
}

bool read_avc(kflvds_handle& stream, Output& out) {
  FileReader& file = stream.file;
  const int size = stream.current.data_size - kAvcHeaderSize;
  if (size < 1) return false;
  const int packet = file.sub(kAvcHeaderSize).at(1).u8();
  if (packet == kAvcUnits) read_units(file, size, stream.slot.nal_length_size, out);
  // Packets that are neither units nor a sequence header give an empty frame and succeed if the
  // file was readable.
  if (packet != kAvcSequenceHeader || !file.ok()) return file.ok();
  Array<uint8_t> record, units;
  if (file.load(record, size) != FileReader::Load::kOk ||
      sh_video_avc_dec_cfg(stream.slot, ByteReader(record), units) != 0) {
    return false;
  }
  out.add(units);
  return true;
}

bool read_plain(kflvds_handle& stream, Output& out) {
  // AAC data has a packet type byte behind the sound header byte; other codecs handled here have
  // one header byte.
  const int header_size = stream.slot.codec == kAacFormatTag ? 2 : 1;
  stream.file.skip(header_size);
  out.add(stream.file, stream.current.data_size - header_size);
  return stream.file.ok();
}

bool find_stream_tag(kflvds_handle& stream, int64_t position, kflvd_tag& tag) {
  return find_tag(stream.file, position, stream.slot.type, kAnyNumberOfTags, stream.slot.data_end, tag);
}

// Leaves the file at the stream's next tag, which saves the next read the search.
void look_ahead(kflvds_handle& stream, kpix_time& end) {
  const int64_t position = stream.file.position();
  kflvd_tag next;
  const bool found = find_stream_tag(stream, position, next);
  if (found) end = next.time;
  stream.file.seek(found ? next.position : position);
}

// After a size query the file must still stand at the current tag's data. If something moved it
// without setting `pending`, the read fails instead of returning wrong bytes.
int fetch_tag(kflvds_handle& stream) {
  if (stream.pending) {
    return find_stream_tag(stream, stream.file.position(), stream.current) ? 0 : KPIX_PARSER_END;
  }
  if (stream.file.position() == data_position(stream.current)) return 0;
  log_line(Log::kError, kLogTag, "err: frame data fp is wrong!");
  return KFLVD_ERR_FAIL;
}

}  // namespace
}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

int kflvds_get_frm(kflvds_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                   kpix_time* end) {
  if (!handle_cast<kflvds_handle>(stream)) return KFLVD_ERR_FAIL;
  if (const int result = fetch_tag(*stream)) return result;
  FileReader& file = stream->file;
  const kflvd_tag& tag = stream->current;
  // Set before anything can fail, so that every early return makes the next call look for a tag
  // again.
  stream->pending = true;
  if (tag.data_size <= 1) {
    file.seek(position_after(tag));
    return KPIX_PARSER_END;
  }
  set_optional(start, tag.time);
  // Provisional: look_ahead() replaces it with the next tag's time, and the last frame keeps its
  // own.
  set_optional(end, tag.time);

  file.clear_error();
  Output out(buf, buf_len);
  const bool is_avc = stream->slot.codec == kAvcFourcc;
  if (!(is_avc ? read_avc(*stream, out) : read_plain(*stream, out))) {
    file.seek(tag.position);
    return KPIX_PARSER_END;
  }
  set_optional(len, out.overflowed() && !is_avc ? tag.data_size - 1 : out.size());
  // After a size query the next call reads this same frame from its data. With a buffer the file
  // moves past the tag, even when the buffer was too small.
  stream->pending = buf != nullptr;
  file.seek(buf ? position_after(tag) : data_position(tag));
  if (out.overflowed()) return KFLVD_ERR_BUFFER;
  if (buf && end) look_ahead(*stream, *end);
  return 0;
}
