// Finding, reading and seeking frames.
#include "parsers/aac/parser.hpp"
#include "parsers/tags/id3.hpp"

namespace kpix::aac {
namespace {

// Both numbers are 0 when the walker fails.
struct Block {
  int bytes;
  int channels;
};

// The walker sees at most KAACFD_MAX_FRAME_BYTES (4608) bytes, so a raw block that runs past them
// counts as one that cannot be measured, even when more bytes are in view.
Block measure_block(Bytes bytes, int sample_rate) {
  const kaacd_input input = {bytes.data(), std::min(static_cast<int>(bytes.size()), KAACFD_MAX_FRAME_BYTES)};
  Block block;
  kaacfd_kaacd_pre(sample_rate, &input, &block.bytes, &block.channels);
  return block;
}

// The count is clamped because subspan() past the end is undefined. A header length that points
// beyond the view gives an empty result, which has_adts_sync() turns down.
Bytes after(Bytes bytes, size_t count) { return bytes.subspan(std::min(count, bytes.size())); }

// Of the ADTS frame at the reader.
kaacfd_frame describe(Parser& parser, Header header) {
  // Configuration 0 leaves the channel layout to the block itself, so the block behind the header
  // and its CRC is walked for the number. It stays 0 when the walk fails.
  if (header.channels == 0) {
    ByteReader frame = ByteReader(parser.ahead.view()).sub(header.length);
    header.channels = measure_block(frame.at(header.size).rest(), header.sample_rate).channels;
  }
  return header;
}

int get_adts_frame(Parser& parser, void* buffer, int* len, kpix_time* start, kpix_time* end) {
  const std::optional<Header> header = find_adts_frame(parser);
  if (!header) return KPIX_PARSER_END;
  // A read takes off the header with its CRC, a query just the 7 fixed bytes. For a frame of 400
  // bytes with a CRC, the read gives 391 and the query 393.
  const int length = header->length - (buffer ? header->size : kAdtsHeaderSize);
  // find_adts_frame() limits the length of a frame that another one follows, but not of one before
  // a tag or the end. Only the latter can fail to fit here.
  const bool fits = length < KAACFD_MAX_FRAME_BYTES;
  if (buffer) {
    // The copy has to come before the skip, because the view starts at the reader's position.
    if (fits) copy_bytes(buffer, ByteReader(parser.ahead.view()).at(header->size).take(length));
    parser.file.skip(header->length);
  }
  // A frame that is too large still goes through the clock when it is passed, so the times of what
  // follows stay right. Its length is not reported: `len` keeps the 0 from kaacfd_get_frm().
  parser.clock.tell(header->duration, !buffer, start, end);
  if (!fits) return KAACFD_ERR_FORMAT;
  set_optional(len, length);
  // After a read, clock and reader both stand behind the frame, so the point pairs the next
  // frame's start with its time. Times counted on from an estimated seek are kept out, since later
  // seeks take the index as exact.
  if (!parser.clock.estimated && parser.clock.now >= parser.index.next_time()) {
    parser.index.add_if_later(parser.clock.now, parser.file.position());
  }
  return KPIX_PARSER_OK;
}

int get_raw_block(Parser& parser, void* buffer, int* len, kpix_time* start, kpix_time* end) {
  const Bytes bytes = parser.ahead.view();
  const int length = measure_block(bytes, parser.info.sample_rate).bytes;
  // The end of the file and a block that the walker cannot measure look the same here: both end
  // the reading.
  if (length == 0) return KPIX_PARSER_END;
  if (buffer) {
    copy_bytes(buffer, bytes.first(length));
    parser.file.skip(length);
  }
  set_optional(len, length);
  // A raw block carries no timing of its own, so each one lasts as long as the ADIF header
  // implies.
  parser.clock.tell(parser.first_frame.duration, !buffer, start, end);
  return KPIX_PARSER_OK;
}

// The clock is replaced whole, so the mark of an earlier estimate does not survive the move to a
// known point.
void go_to(Parser& parser, TimeIndex::Point point) {
  parser.file.seek(point.position);
  parser.clock = {.now = point.time};
}

// Raw blocks have no index, so the way to a later time is to measure block after block from here.
// A target at or before the current time starts over from the first block. At 44100 Hz a block
// lasts about 23.2 ms: a target of 50 ms passes three blocks and lands at about 69.7 ms.
int seek_raw(Parser& parser, kpix_time target) {
  if (target <= parser.clock.now) go_to(parser, {0, parser.audio_start});
  while (parser.clock.now < target) {
    const Bytes bytes = parser.ahead.view();
    if (bytes.empty()) return KPIX_PARSER_END;
    const int length = measure_block(bytes, parser.info.sample_rate).bytes;
    if (length == 0) {
      // Without a length the next block cannot be found. Going back to the start leaves reader and
      // clock in agreement, and kaacfd_seek() reports that time along with the error.
      go_to(parser, {0, parser.audio_start});
      return KAACFD_ERR_UNSUPPORTED;
    }
    parser.file.skip(length);
    parser.clock.now = saturating_add(parser.clock.now, parser.first_frame.duration);
  }
  return KPIX_PARSER_OK;
}

int seek_adts(Parser& parser, kpix_time target) {
  if (parser.index.empty() || target > parser.index.next_time()) {
    parser.file.seek(parser.audio_start);
    // The guess treats bytes as spread evenly over time: 60 s into a file of 240 s and 4,000,000
    // bytes skips 1,000,000 bytes. An unknown duration of 0 gives no skip at all.
    parser.file.skip(in_proportion(target, parser.file.size(), parser.info.duration));
    parser.clock.estimated = true;
    if (!find_adts_frame(parser)) return KPIX_PARSER_END;
    parser.clock.now = target;
    return KPIX_PARSER_OK;
  }
  // From the nearest indexed point the walk goes header by header and moves the clock along with
  // the reader, so on success the clock holds the start of the frame it stopped at, not the
  // target.
  go_to(parser, parser.index.find(target));
  while (const std::optional<Header> header = find_adts_frame(parser)) {
    const kpix_time end = saturating_add(parser.clock.now, header->duration);
    if (end >= target) return KPIX_PARSER_OK;
    go_to(parser, {end, parser.file.position() + header->length});
  }
  return KPIX_PARSER_END;
}

}  // namespace

// Sync bits also turn up inside coded data, so a header counts only if its frame lies whole in
// view and is followed by another sync, a tag or the end. Otherwise the search moves on by one
// byte.
std::optional<Header> find_adts_frame(Parser& parser) {
  for (Bytes bytes; !(bytes = parser.ahead.view()).empty();) {
    int passed = 1;
    if (const auto header = parse_adts_hdr(bytes); header && header->length <= std::ssize(bytes)) {
      const Bytes next = after(bytes, header->length);
      // kReach covers the longest frame and 4 bytes more, so nothing behind the frame means the
      // end of the file, not the edge of the view.
      if (next.empty() || begins_trailing_tag(next)) return header;
      if (has_adts_sync(next)) {
        if (header->length <= KAACFD_MAX_FRAME_BYTES) return header;
        // A confirmed frame that is too large is passed in one step, so that its contents are not
        // searched for syncs.
        passed = header->length;
      }
    }
    parser.file.skip(passed);
  }
  return {};
}

}  // namespace kpix::aac

using namespace kpix;
using namespace kpix::aac;

int kaacfd_seek_frm0(kaacfd_handle* handle, kaacfd_frame* frame, int* kind) {
  if (!handle_cast<Parser>(handle) || !frame) return KAACFD_ERR_HANDLE;
  FileReader& file = handle->file;
  file.seek(0);
  skip_id3v2(file);
  // Each position is tried for both forms. An ADIF header is stepped over, while an ADTS frame is
  // left at the reader, header included.
  for (Bytes bytes; !(bytes = handle->ahead.view()).empty(); file.skip(1)) {
    if (const auto header = parse_adif_hdr(bytes)) {
      file.skip(header->size);
      *frame = *header;
      set_optional(kind, KAACFD_ADIF);
      return KPIX_PARSER_OK;
    }
    // The test is stricter than in find_adts_frame(): just a second sync confirms the first frame,
    // not a tag or the end behind it.
    if (const auto header = parse_adts_hdr(bytes); header && has_adts_sync(after(bytes, header->length))) {
      *frame = describe(*handle, *header);
      set_optional(kind, KAACFD_ADTS);
      return KPIX_PARSER_OK;
    }
  }
  return KAACFD_ERR_FORMAT;
}

// The frame is not consumed, so a second call without a read or skip between them finds the same
// one.
int kaacfd_seek_frm(kaacfd_handle* handle, kaacfd_frame* frame) {
  if (!handle_cast<Parser>(handle) || !frame) return KAACFD_ERR_HANDLE;
  const std::optional<Header> header = find_adts_frame(*handle);
  if (!header) return KPIX_PARSER_END;
  *frame = describe(*handle, *header);
  return KPIX_PARSER_OK;
}

int kaacfd_get_frm(kaacfd_handle* handle, void* buffer, int, int* len, kpix_time* start, kpix_time* end) {
  set_optional(len, 0);
  if (!handle_cast<Parser>(handle)) return KAACFD_ERR_HANDLE;
  const auto get = handle->info.kind == KAACFD_ADTS ? get_adts_frame : get_raw_block;
  return get(*handle, buffer, len, start, end);
}

int kaacfd_seek(kaacfd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle_cast<Parser>(handle) || !target) return KAACFD_ERR_HANDLE;
  const int result = (handle->info.kind == KAACFD_ADTS ? seek_adts : seek_raw)(*handle, *target);
  // After KPIX_PARSER_END `landed` is left untouched. KAACFD_ERR_UNSUPPORTED does set it, to the
  // beginning.
  if (result != KPIX_PARSER_END) set_optional(landed, handle->clock.now);
  return result;
}

int kaacfd_time_seek(kaacfd_handle* handle, const kpix_time* time, const int64_t* position) {
  if (!handle_cast<Parser>(handle) || !time || !position) return KAACFD_ERR_HANDLE;
  handle->file.seek(*position);
  // The pair is taken on trust from the caller: later frame times count on from `time`, so an
  // error in it carries over to all of them.
  handle->clock.now = *time;
  return KPIX_PARSER_OK;
}

int kaacfd_add_idx(kaacfd_handle* handle, const kpix_time* time, const int64_t* position) {
  if (handle_cast<Parser>(handle) && time && position) handle->index.add(*time, *position);
  return KPIX_PARSER_OK;
}
