// The description and the duration of a file.
#include "parsers/aac/parser.hpp"

namespace kpix::aac {
namespace {

constexpr int kSampleBits = 16;
constexpr int kFramesForEstimate = 1000;

// From the reader at the first frame. A constant bit rate needs no index.
kpix_time walk_frames(Parser& parser) {
  // Adds up the frames' durations and leaves the reader wherever the walk stopped; read_info()
  // moves it back.
  kpix_time time = 0;
  int64_t frames = 0, bytes = 0;
  while (const std::optional<Header> header = find_adts_frame(parser)) {
    if (parser.info.vbr && time >= parser.index.next_time()) parser.index.add(time, parser.file.position());
    parser.file.skip(header->length);
    time += header->duration;
    bytes += header->length;
    // The estimate scales the time so far by the share of the file that it took: 23.2 s in 400,000
    // bytes of a 4,000,000-byte file make 232 s. A file with fewer frames runs to the end of the
    // loop and gets the exact sum.
    if (++frames == kFramesForEstimate && parser.duration_hint == KAACFD_HINT_ESTIMATE) {
      return in_proportion(time, parser.file.size(), bytes);
    }
  }
  return time;
}

bool time_adts(Parser& parser) {
  kaacfd_info& info = parser.info;
  // This first point lets seek_adts() reach early times even when walk_frames() adds none. Failing
  // to store it is the one reason to return false; points that fail later just make the index
  // coarser.
  if (!parser.index.add(0, parser.audio_start)) return false;
  const kpix_time hint = parser.duration_hint;
  // This only informs the caller: kaacfd_seek() does not look at it.
  info.seekable = hint != KAACFD_HINT_NONE;
  if (hint == KAACFD_HINT_COUNT || hint == KAACFD_HINT_ESTIMATE) {
    info.duration = walk_frames(parser);
  } else {
    info.duration = hint == KAACFD_HINT_NONE ? 0 : hint;
  }
  info.bytes_per_second = saturate<int32_t>(mul_div(parser.file.size(), KPIX_TIME_PER_SECOND, info.duration));
  return true;
}

// Needs the reader right behind the ADIF header, so that only sound is counted: 4,000,000 bytes at
// 128,000 bit/s, or 16,000 bytes a second, last 250 s. Without a bit rate the hint serves as the
// duration, and the negative hints, which name methods, become 0.
void time_adif(Parser& parser) {
  kaacfd_info& info = parser.info;
  info.seekable = true;
  info.bytes_per_second = parser.first_frame.bit_rate / 8;
  info.duration = info.bytes_per_second > 0
                      ? mul_div(parser.file.remaining(), KPIX_TIME_PER_SECOND, info.bytes_per_second)
                      : std::max<kpix_time>(parser.duration_hint, 0);
}

// Can run again on an open handle, as kaacfd_get_info() does, because kaacfd_seek_frm0() starts
// from byte 0 and all results are set anew.
int read_info(Parser& parser) {
  if (!parser.ahead.set_reach(kReach)) return KAACFD_ERR_MEMORY;
  int kind = 0;
  if (const int result = kaacfd_seek_frm0(&parser, &parser.first_frame, &kind); result != 0) return result;
  parser.audio_start = parser.file.position();
  // Points and times of an earlier run have to go, or the walk would add to an index that is
  // already filled.
  parser.clock = {};
  parser.index = {};
  // This comes before the timing, since walk_frames() reads `vbr` from it. The fields not named
  // here start at zero, and the timing functions then fill in the seekable flag, the byte rate and
  // the duration.
  parser.info = {.codec_id = KAACFD_FORMAT_TAG,
                 .kind = kind,
                 .max_frame_bytes = KAACFD_MAX_FRAME_BYTES,
                 .sample_rate = parser.first_frame.sample_rate,
                 .bits_per_sample = kSampleBits,
                 .channels = parser.first_frame.channels,
                 .vbr = parser.first_frame.vbr};
  if (kind == KAACFD_ADIF) {
    time_adif(parser);
  } else if (!time_adts(parser)) {
    return KAACFD_ERR_MEMORY;
  }
  parser.file.seek(parser.audio_start);
  return KPIX_PARSER_OK;
}

}  // namespace
}  // namespace kpix::aac

using namespace kpix;
using namespace kpix::aac;

kaacfd_handle* kaacfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint, kaacfd_info* info,
                             int* err) {
  // Read first: the hint may be the duration in `info`.
  const kpix_time hint = duration_hint ? *duration_hint : 0;
  // The hint must be in the handle before read_info() runs, and it stays there for
  // kaacfd_get_info().
  return create_audio_parser<Parser>(ops, info, err, KAACFD_ERR_MEMORY, [&](Parser& parser) {
    parser.duration_hint = hint;
    return read_info(parser);
  });
}

void kaacfd_delete(kaacfd_handle* handle) { delete_handle<Parser>(handle); }

int kaacfd_get_info(kaacfd_handle* handle, kaacfd_info* info) {
  if (!handle_cast<Parser>(handle)) return KAACFD_ERR_HANDLE;
  const int result = read_info(*handle);
  // On failure the caller's `info` is left as it was, though the handle's own state may have
  // changed.
  if (result == KPIX_PARSER_OK) set_optional(info, handle->info);
  return result;
}

int kaacfd_get_fmt(kaacfd_handle* handle, void* buffer, int room, int* len) {
  if (!handle_cast<Parser>(handle) || (!buffer && room != 0)) return KAACFD_ERR_HANDLE;
  const std::optional<uint16_t> config = audio_specific_config(handle->first_frame);
  // The length is set even when the rate has no index; it is then 0, together with the error.
  set_optional(len, config ? sizeof *config : 0);
  if (!config) return KAACFD_ERR_UNSUPPORTED;
  if (buffer) store_be<uint16_t>(buffer, *config);
  return KPIX_PARSER_OK;
}
