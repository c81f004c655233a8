// Finding, reading and seeking frames.
#include "parsers/mpeg_audio/parser.hpp"
#include "parsers/support/mpeg_audio_header.hpp"
#include "parsers/tags/id3.hpp"

namespace kpix::mpeg_audio {
namespace {

constexpr size_t kHeaderSize = 4;
constexpr int kSearchLimit = 128 * 1024;

// Two chance headers a frame apart turn up in a few seconds of sound, such as a free-format file's. So once
// bytes have been passed, the second must be of the same stream.
bool confirms(MpegAudioHeader header, MpegAudioHeader next, bool in_step) {
  return next.valid() &&
         (in_step || (next.layer() == header.layer() && next.sample_rate() == header.sample_rate()));
}

bool starts_frame(Parser& parser, MpegAudioHeader header, bool in_step) {
  // MPEG-2.5 is defined for layer III alone, so such a header with another layer is a chance
  // match.
  if (!header.valid() || (header.layer() != 3 && header.version() == MpegAudioHeader::kMpeg25)) return false;
  const int size = header.frame_size();
  if (size == 0) return false;
  // Peeking leaves the reader in place. Near the end of the file fewer bytes may come back: a
  // frame that is itself cut off fails the check below, while a whole last frame goes on to the
  // tests for the end.
  ByteReader next = ByteReader(parser.file.peek(size + kHeaderSize)).at(size);
  if (!next.ok()) return false;
  const int64_t end = parser.file.position() + size;
  return begins_trailing_tag(next.rest()) || confirms(header, MpegAudioHeader(next.be32()), in_step) ||
         end - parser.audio_start == parser.audio_size || end == parser.file.size();
}

// False when it was no tag after all.
bool pass_id3v2(Parser& parser) {
  // Once the caller may hold a pointer to the store, it must not change, so later tags are read
  // into a temporary one and dropped.
  if (!parser.tags_given_out) return kmp123fd_parse_id3v2(&parser) == KPIX_PARSER_OK;
  TagStore dropped;
  return read_id3v2(parser.file, dropped);
}

}  // namespace

bool find_frame(Parser& parser, kmp123fd_frame& frame) {
  // Skipped bytes count towards the limit, but a tag that was read does not, so a large one cannot
  // use it up. After the first skipped byte the stricter test of confirms applies.
  for (int passed = 0; passed <= kSearchLimit;) {
    const Bytes bytes = parser.file.peek(kHeaderSize);
    if (bytes.size() < kHeaderSize) break;
    const MpegAudioHeader header(ByteReader(bytes).be32());
    if (has_text(bytes, "ID3")) {
      // A failed read has moved the reader 4 bytes on, so these count as passed.
      if (!pass_id3v2(parser)) passed += kHeaderSize;
    } else if (starts_frame(parser, header, passed == 0)) {
      frame = {.version = header.version(),
               .layer = header.layer(),
               .bytes_per_second = header.bit_rate() / 8,
               .samples = header.samples(),
               .sample_rate = header.sample_rate(),
               .channels = header.channels(),
               .size = header.frame_size(),
               .duration = header.samples() * KPIX_TIME_PER_SECOND / header.sample_rate()};
      return true;
    } else {
      parser.file.skip(1);
      ++passed;
    }
  }
  return false;
}

}  // namespace kpix::mpeg_audio

using namespace kpix;
using namespace kpix::mpeg_audio;

int kmp123fd_seek_frm(kmp123fd_handle* handle, kmp123fd_frame* frame) {
  if (!handle_cast<Parser>(handle) || !frame) return KMP123FD_ERR_HANDLE;
  return find_frame(*handle, *frame) ? KPIX_PARSER_OK : KPIX_PARSER_END;
}

int kmp123fd_get_frm(kmp123fd_handle* handle, void* buffer, int, int* len, kpix_time* start, kpix_time* end) {
  set_optional(len, 0);
  kmp123fd_frame frame;
  if (const int result = kmp123fd_seek_frm(handle, &frame); result != KPIX_PARSER_OK) return result;
  set_optional(len, buffer ? static_cast<int>(handle->file.read_up_to(buffer, frame.size)) : frame.size);

  FrameClock& clock = handle->clock;
  // Decided before tell moves the clock. When a frame is read, the point added afterwards pairs
  // the time and the position behind it, which is where the next frame is looked for. Estimated
  // times stay out of the index.
  const bool point_due = !clock.estimated && clock.now >= handle->index.next_time();
  clock.tell(frame.duration, !buffer, start, end);
  if (point_due) handle->index.add_if_later(clock.now, handle->file.position());
  return KPIX_PARSER_OK;
}

int kmp123fd_seek(kmp123fd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle_cast<Parser>(handle) || !target) return KMP123FD_ERR_HANDLE;
  if (handle->index.empty() || *target > handle->index.next_time()) {
    handle->file.seek(handle->audio_start);
    // Assumes an even spread of bytes: 30 seconds into 120 seconds of 4,000,000 bytes is 1,000,000
    // bytes behind audio_start. That need not be the start of a frame, so find_frame moves on to
    // one.
    handle->file.skip(mul_div(*target, handle->audio_size, handle->info.duration));
    if (kmp123fd_frame frame; !find_frame(*handle, frame)) return KPIX_PARSER_END;
    // The clock takes the target itself, not the true time of the frame found. The estimated flag
    // then keeps kmp123fd_get_frm from adding points with inexact times.
    handle->clock = {.now = *target, .estimated = true};
  } else {
    const TimeIndex::Point point = handle->index.find(*target);
    handle->file.seek(point.position);
    handle->clock = {.now = point.time};
  }
  set_optional(landed, handle->clock.now);
  return KPIX_PARSER_OK;
}

int kmp123fd_add_idx(kmp123fd_handle* handle, const kpix_time* time, const int64_t* position) {
  if (!handle_cast<Parser>(handle) || !time || !position) return KMP123FD_ERR_HANDLE;
  return handle->index.add(*time, *position) ? 0 : KMP123FD_ERR_MEMORY;
}
