// Opening a file, and its duration.
#include "parsers/flac/parser.hpp"

namespace kpix::flac {
namespace {

constexpr int kOpenMode = 18;  // read only

// The largest frame and the header behind it, with room to tell a somewhat larger frame from noise.
size_t reach_for(const kflacfd_info& info) {
  constexpr size_t kSlack = 4096 + 13;
  // A largest frame of 14000 bytes gives 18109, rounded up to 32768.
  return std::bit_ceil(info.max_frame_bytes + kSlack);
}

kpix_time find_duration(Parser& parser) {
  const kflacfd_info& info = parser.info;
  if (info.total_samples > 0) return mul_div(info.total_samples, KPIX_TIME_PER_SECOND, info.sample_rate);
  const std::optional<Frame> last = find_last_frame(parser);
  // Frames with variable blocks also give 0 here, which read_info turns into KFLACFD_ERR_FORMAT.
  return last ? time_of(info, *last, 1) : 0;
}

// The order matters: the reach comes from the metadata's max_frame_bytes, finding frames needs the
// reach, and find_duration needs audio_start to bound its search for the last frame.
int read_info(Parser& parser, kpix_time hint) {
  if (const int result = kflacfd_check_flac(&parser); result != KPIX_PARSER_OK) return result;
  if (const int result = kflacfd_parse_meta(&parser); result != KPIX_PARSER_OK) return result;
  parser.tags_given_out = true;
  kflacfd_info& info = parser.info;
  if (!parser.ahead.set_reach(reach_for(info))) return KFLACFD_ERR_MEMORY;
  if (kflacfd_find_frm(&parser, nullptr) != KPIX_PARSER_OK) return KFLACFD_ERR_FORMAT;
  parser.audio_start = parser.file.position();

  info.duration = hint != 0 ? hint : find_duration(parser);
  // A negative hint ends here too. The check also keeps 0 out of the division below.
  if (info.duration <= 0) return KFLACFD_ERR_FORMAT;
  // find_duration may have moved the reader, and remaining() has to count from the first frame.
  // 5000000 bytes of audio over 50 s give 100000 bytes per second, from which the seek makes its
  // first guess.
  parser.file.seek(parser.audio_start);
  info.bytes_per_second =
      saturate<int32_t>(mul_div(parser.file.remaining(), KPIX_TIME_PER_SECOND, info.duration));
  info.seekable = true;
  return KPIX_PARSER_OK;
}

}  // namespace
}  // namespace kpix::flac

using namespace kpix;
using namespace kpix::flac;

kflacfd_handle* kflacfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint, kflacfd_info* info,
                               int* err) {
  const kpix_time hint = duration_hint ? *duration_hint : 0;
  return create_audio_parser<Parser>(
      ops, info, err, KFLACFD_ERR_MEMORY, [&](Parser& parser) { return read_info(parser, hint); }, kOpenMode);
}

void kflacfd_delete(kflacfd_handle* handle) { delete_handle<Parser>(handle); }

// The copy's `tags` still points into the handle, so it must not be used after kflacfd_delete.
int kflacfd_get_info(kflacfd_handle* handle, kflacfd_info* info) {
  if (!handle_cast<Parser>(handle) || !info) return KFLACFD_ERR_HANDLE;
  *info = handle->info;
  return KPIX_PARSER_OK;
}

int kflacfd_get_fmt(kflacfd_handle* handle, void* buffer, int* len) {
  // Behind the four letters stands a metadata block header: type 0 with the last-block flag clear,
  // then the length 34 in three bytes. 8 + 34 bytes make the 42 of KFLACFD_CONFIG_BYTES.
  constexpr uint8_t kHead[] = {'f', 'L', 'a', 'C', 0, 0, 0, kStreamInfoSize};
  static_assert(sizeof kHead + kStreamInfoSize == KFLACFD_CONFIG_BYTES);
  if (!handle_cast<Parser>(handle)) return KFLACFD_ERR_HANDLE;
  set_optional(len, KFLACFD_CONFIG_BYTES);
  if (buffer) {
    copy_bytes(buffer, kHead);
    copy_bytes(static_cast<uint8_t*>(buffer) + sizeof kHead, handle->stream_info);
  }
  return KPIX_PARSER_OK;
}
