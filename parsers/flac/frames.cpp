// Finding, reading and seeking frames. A frame does not say how long it is: it ends where the next begins.
#include "parsers/flac/frame_header.hpp"
#include "parsers/flac/parser.hpp"

namespace kpix::flac {
namespace {

// When the view covers the rest of the file, a missing successor means the last frame, not a frame
// longer than the view.
bool reaches_end(Parser& parser, Bytes view) { return std::ssize(view) >= parser.file.remaining(); }

std::optional<Frame> find_frame(Parser& parser) {
  // Each header that nothing confirms costs a search of the whole view. Noise has one in many megabytes.
  constexpr int kMaxViewsInVain = 8;
  const int64_t from = parser.file.position();
  int64_t searched = 0;
  // The view begins at the reader's position, so a step of one byte moves both, and on success the
  // reader already stands at the frame.
  for (Bytes bytes; !(bytes = parser.ahead.view()).empty(); parser.file.skip(1)) {
    std::optional<kflacfd_frame> frame = check_frm_hdr(bytes);
    if (!frame) continue;
    frame->size = static_cast<int>(find_successor(bytes, *frame));
    if (frame->size < std::ssize(bytes) || reaches_end(parser, bytes)) {
      return Frame{*frame, parser.file.position()};
    }
    searched += std::ssize(bytes);
    // Progress earns budget back, as the distance moved is subtracted. With views of a constant
    // size, the ninth vain search ends the loop if the reader has moved by less than one view.
    if (searched - (parser.file.position() - from) > kMaxViewsInVain * std::ssize(bytes)) break;
  }
  return {};
}

std::optional<Frame> find_last_in_view(Parser& parser) {
  const Bytes bytes = parser.ahead.view();
  const bool at_end = reaches_end(parser, bytes);
  std::optional<kflacfd_frame> next;
  // Walks backwards, so `next` and `end` describe the header found just before, which lies behind
  // `at`. With headers of one kind at 2000, 5000 and 8000 in a view that stops short of the file's
  // end, 8000 only confirms 5000, which is returned with size 3000. At the file's end the first
  // hit is taken, and its size runs to the end of the view.
  for (size_t at = bytes.size(), end = at; at-- > 0;) {
    std::optional<kflacfd_frame> frame = check_frm_hdr(bytes.subspan(at));
    if (!frame) continue;
    if (at_end || (next && same_kind(*frame, *next))) {
      frame->size = static_cast<int>(end - at);
      parser.file.skip(at);
      return Frame{*frame, parser.file.position()};
    }
    next = frame;
    end = at;
  }
  return {};
}

// An interpolation search for the frame `wanted`, or a neighbour, which lies before `upper`.
Frame search(Parser& parser, int64_t wanted, Frame upper) {
  // An uneven bit rate makes interpolation crawl, so later rounds halve the range.
  constexpr int kInterpolatedRounds = 8;
  const kflacfd_info& info = parser.info;
  Frame lower = {{}, parser.audio_start};
  int64_t limit = upper.position;  // no frame begins between here and `upper`
  // The average bytes of a frame times the frames wanted. At 100000 bytes per second, 4096 samples
  // a block and 44100 Hz, a frame takes about 9288 bytes, so frame 100 is first tried some 928800
  // bytes behind audio_start.
  int64_t offset =
      saturating_mul(wanted, mul_div(info.bytes_per_second, info.max_block_size, info.sample_rate));
  for (int round = 1; lower.position < limit; ++round) {
    const int64_t guess = lower.position + std::min(offset, limit - lower.position - 1);
    parser.file.seek(guess);
    // Finding nothing counts as finding `upper`, which pulls `limit` down to the guess and keeps
    // the loop shrinking.
    const Frame found = find_frame(parser).value_or(upper);
    if (std::abs(found.number - wanted) <= 1) return found;
    if (found.number < wanted) {
      lower = found;
    } else {
      upper = found;
      // The limit is the guess, not the position of `found`: the search from the guess met no
      // earlier frame, so that gap need not be tried again.
      limit = guess;
    }
    const int64_t range = std::max<int64_t>(limit - lower.position, 0);
    // The divisor is positive, because lower.number <= wanted < upper.number holds throughout;
    // kflacfd_seek calls with a `wanted` below the last frame's number. For frame 250 between 0
    // and 1000 over a range of 1000000 bytes, the offset is 250000.
    offset = round < kInterpolatedRounds ? mul_div(wanted - lower.number, range, upper.number - lower.number)
                                         : range / 2;
    if (range <= 1) break;
    // An offset of 0 would find `lower` again and make no progress. The first round may use 0,
    // since the frame at audio_start has not been read yet.
    offset = std::max<int64_t>(offset, 1);
  }
  return upper;
}

int report(const std::optional<Frame>& found, kflacfd_frame* frame, int otherwise) {
  if (!found) return otherwise;
  set_optional(frame, *found);
  return KPIX_PARSER_OK;
}

}  // namespace

// Needs audio_start, max_frame_bytes and the look-ahead's reach to be set. When nothing is found,
// the reader stays at the place sought here, so a caller that needs its old position must restore
// it.
std::optional<Frame> find_last_frame(Parser& parser) {
  parser.file.seek(std::max(parser.file.size() - parser.info.max_frame_bytes, parser.audio_start));
  return find_last_in_view(parser);
}

kpix_time time_of(const kflacfd_info& info, const kflacfd_frame& frame, int later) {
  if (frame.variable_blocks) return 0;
  // One block size holds for the whole file, so the number alone gives the time: frame 10 of 4096
  // samples at 44100 Hz begins at 40960 / 44100, about 0.93 s. The end of a shorter last frame is
  // counted as if its block were full.
  return mul_div((frame.number + later) * info.max_block_size, KPIX_TIME_PER_SECOND, info.sample_rate);
}

}  // namespace kpix::flac

using namespace kpix;
using namespace kpix::flac;

int kflacfd_find_frm(kflacfd_handle* handle, kflacfd_frame* frame) {
  if (!handle_cast<Parser>(handle)) return KFLACFD_ERR_HANDLE;
  return report(find_frame(*handle), frame, KPIX_PARSER_END);
}

int kflacfd_find_prev_frm(kflacfd_handle* handle, kflacfd_frame* frame) {
  if (!handle_cast<Parser>(handle)) return KFLACFD_ERR_HANDLE;
  return report(find_last_in_view(*handle), frame, KFLACFD_ERR_FORMAT);
}

int kflacfd_get_frm(kflacfd_handle* handle, void* buffer, int, int* len, kpix_time* start, kpix_time* end) {
  set_optional(len, 0);
  kflacfd_frame frame;
  if (const int result = kflacfd_find_frm(handle, &frame); result != KPIX_PARSER_OK) return result;
  if (buffer) {
    // The look-ahead reaches beyond max_frame_bytes, so a found frame can be larger than the
    // buffer. It is skipped even then, or the next call would meet it again. The copy comes before
    // the skip because the view moves with the reader.
    const bool fits = frame.size <= handle->info.max_frame_bytes;
    if (fits) copy_bytes(buffer, ByteReader(handle->ahead.view()).take(frame.size));
    handle->file.skip(frame.size);
    if (!fits) return KFLACFD_ERR_FRAME_SIZE;
  }
  set_optional(len, frame.size);
  set_optional(start, time_of(handle->info, frame));
  set_optional(end, time_of(handle->info, frame, 1));
  return KPIX_PARSER_OK;
}

int kflacfd_seek(kflacfd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle_cast<Parser>(handle) || !target) return KFLACFD_ERR_HANDLE;
  const kflacfd_info& info = handle->info;
  const int64_t position = handle->file.position();
  const std::optional<Frame> last = find_last_frame(*handle);
  if (!last) {
    handle->file.seek(position);
    return KFLACFD_ERR_FORMAT;
  }
  // The inverse of time_of. A negative target counts as 0, and a target behind the last frame
  // lands on the last frame.
  const int64_t wanted =
      mul_div(std::max<kpix_time>(*target, 0), info.sample_rate, info.max_block_size * KPIX_TIME_PER_SECOND);
  const Frame found = wanted < last->number ? search(*handle, wanted, *last) : *last;
  // The search may return a frame from an earlier round, so the reader can be elsewhere by now.
  handle->file.seek(found.position);
  set_optional(landed, time_of(info, found));
  return KPIX_PARSER_OK;
}
