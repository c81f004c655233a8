// FLV: Flash video.
#include "front/adapters/container.hpp"
#include "parsers/flv/kflvd.h"

namespace kpix {
namespace {

// A frame's end time would cost a search for the next one.
int read_frame(kflvds_handle* stream, void* buffer, int room, int* size, kpix_time* start,
               kpix_time* /*end*/) {
  return kflvds_get_frm(stream, buffer, room, size, start, nullptr);
}

// Sorenson pictures need no configuration, and have none.
int read_config(kflvds_handle* stream, void* buffer, int* size) {
  // Turns only the format error into success; other results pass through unchanged.
  const int result = kflvds_get_format(stream, buffer, size);
  return result == KFLVD_ERR_FORMAT ? KPIX_PARSER_OK : result;
}

// Unlike a seek to a time, this serves a file that states no duration.
bool step(void* stream, kpix_time& landed) {
  // step_forward() calls this in place of its search by growing steps, and only after a first key
  // frame has been extracted.
  return kflvds_seek(AnyHandle{stream}, nullptr, &landed, KPIX_SEEK_NEXT) == KPIX_PARSER_OK;
}

// Every codec gets its configuration as prefix; an empty one makes a prefix of length 0. As
// seeks_nearest is false, a request for the nearest key frame gets the one at or before the time.
constexpr Container kFlv = {
    .demuxer = demuxer_of<kflvd_get_format, kflvd_delete, kflvds_open, kflvds_seek, read_frame, read_config,
                          kflvds_close>(),
    .log_tag = "kpix_flv",
    .prefix = [](int) { return Prefix::kConfig; },
    .seeks_nearest = false,
    .step = step,
};

void add_video(ContainerOpen& open, const kflvd_vid_info& info) {
  kpix_vid_desc& video = *open.add_video(info.index);
  video = {.codec_id = kcmn_fcc2mt_vid(static_cast<int>(info.fourcc)),
           .width = info.width,
           .height = info.height,
           .fps = info.frames_per_second,
           .frame_count = info.frame_count,
           .bits_per_second = bits_per_second(info.bytes_per_second)};
  // Comes after the assignment above, because probe_config() reads the codec_id from this
  // descriptor and the assignment would wipe the detail bits.
  video.detail = open.probe_config();
}

void add_audio(ContainerOpen& open, const kflvd_aud_info& info) {
  *open.add_audio() = {.codec_id = kcmn_fcc2mt_aud(static_cast<int>(info.fourcc)),
                       .sample_rate = info.sample_rate,
                       .channels = info.channels,
                       .bits_per_sample = info.bits_per_sample,
                       .bits_per_second = bits_per_second(info.bytes_per_second)};
}

}  // namespace
}  // namespace kpix

int kpix_flv_open(kpix_handle* handle, kpix_details* details) {
  kflvd_info info;
  kflvd_handle* demuxer = kflvd_create(&handle->fal, nullptr, &info, nullptr);
  kpix::ContainerOpen open(kpix::kFlv, *handle, *details, demuxer);
  // Nothing in info is read before this test, since a failed create may not have filled it.
  if (!open) return KPIX_ERR_FAIL;
  for (int number = 0; number < info.stream_count; ++number) {
    kflvd_stream_info stream;
    // Whatever is not video is taken as audio. Stream numbers and descriptor indexes can differ:
    // with audio first and video second, the video still fills vid[0], and add_video() keeps
    // info.index to find it in the demuxer.
    if (info.kind[number] == KFLVD_TAG_VIDEO) {
      kflvd_get_info_vid(demuxer, number, &stream.video);
      kpix::add_video(open, stream.video);
    } else {
      kflvd_get_info_aud(demuxer, number, &stream.audio);
      kpix::add_audio(open, stream.audio);
    }
  }
  return open.finish(info.duration, info.seekable, nullptr);
}

KPIX_CONTAINER_ADAPTER(flv, kpix::kFlv)
