// ASF: Windows Media video and audio.
#include "front/adapters/container.hpp"
#include "parsers/asf/stream.hpp"

namespace kpix {
namespace {

// Opens ASF files and tells the shared container code how they differ from other formats.
// kpix_wmf_open creates the demuxer, has its video and audio records turned into descriptors, and
// lets finish decide the result. Closing, extracting and releasing come from the macro at the end,
// which uses the same kAsf as the open. read_frame fits kwmfds_get_frm, which takes one more
// argument, to the call that demuxer_of makes.
int read_frame(kwmfds_handle* stream, void* buffer, int room, int* size, kpix_time* start, kpix_time* end) {
  return kwmfds_get_frm(stream, buffer, room, size, start, end, nullptr);
}

Prefix prefix_for(int codec_id) {
  switch (codec_id) {
    case KPIX_CODEC_VC1: return Prefix::kVc1Layer;
    case KPIX_CODEC_VC1_ADVANCED: return Prefix::kVc1HeadersAndFrameCode;
    case KPIX_CODEC_WMV8: return Prefix::kSizeAndConfig;
    default: return prefix_by_codec(codec_id, Prefix::kConfig);
  }
}

bool step(void* stream, kpix_time& landed) { return asf::step_to_next_key_frame(AnyHandle{stream}, landed); }

// With a room factor of 2, a frame announced as 1000 bytes is read into a buffer of 2000.
constexpr Container kAsf = {
    .demuxer = demuxer_of<kwmfd_get_format, kwmfd_delete, kwmfds_open, kwmfds_seek, read_frame,
                          kwmfds_get_format, kwmfds_close>(),
    .log_tag = "kpix_wmf",
    .prefix = prefix_for,
    .has_covers = true,
    .room_factor = 2,
    .step = step,
};

void describe_video(const kwmfd_vid_info& info, ContainerOpen&, kpix_vid_desc& video) {
  // Fields not named here, such as frame_count, become 0. The rate is converted with saturation:
  // 250000 bytes per second gives 2000000 bits, and a larger product stops at the 32-bit limit.
  video = {.codec_id = kcmn_fcc2mt_vid(static_cast<int>(info.fourcc)),
           .width = info.width,
           .height = info.height,
           .fps = info.frames_per_second,
           .bits_per_second = bits_per_second(info.bytes_per_second)};
}

void describe_audio(const kwmfd_aud_info& info, ContainerOpen&, kpix_aud_desc& audio) {
  audio = {.codec_id = kcmn_fcc2mt_aud(static_cast<int>(info.format_tag)),
           .sample_rate = info.sample_rate,
           .channels = info.channels,
           .bits_per_sample = info.bits_per_sample,
           .bits_per_second = bits_per_second(info.bytes_per_second)};
}

}  // namespace
}  // namespace kpix

int kpix_wmf_open(kpix_handle* handle, kpix_details* details) {
  kwmfd_info info;
  kwmfd_handle* demuxer = kwmfd_create(&handle->fal, nullptr, &info, nullptr);
  kpix::ContainerOpen open(kpix::kAsf, *handle, *details, demuxer);
  // info is not initialised above, so this test for a null demuxer must come before its first use.
  if (!open) return KPIX_ERR_FAIL;
  // A record that cannot be read does not return from here. The open remembers the failure, takes
  // no further streams, and leaves the answer to finish.
  open.add_streams(info, KWMFD_STREAM_VIDEO, kwmfd_get_info_vid, kpix::describe_video);
  open.add_streams(info, KWMFD_STREAM_AUDIO, kwmfd_get_info_aud, kpix::describe_audio);
  details->protection = info.protection ? KPIX_PROTECTION_ASF : KPIX_PROTECTION_NONE;
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(wmf, kpix::kAsf)
