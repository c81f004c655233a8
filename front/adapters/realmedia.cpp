#include "front/adapters/container.hpp"
#include "parsers/realmedia/krmfd.h"

using namespace kpix;

namespace {

constexpr int kDefaultSampleBits = 16;

constexpr Container kRealMedia = {
    .demuxer = demuxer_of<krmfd_get_format, krmfd_delete, krmfds_open, krmfds_seek, krmfds_get_frm,
                          krmfds_get_format, krmfds_close>(),
    .log_tag = nullptr,
    .prefix = [](int) { return Prefix::kConfig; },
    .empty_frame = EmptyFrame::kRefuse};

bool describe_video(krmfd_handle* demuxer, int number, kpix_vid_desc* video) {
  krmfd_vid_info info;
  if (!video) return true;
  if (krmfd_get_info_vid(demuxer, number, &info) != 0) return false;
  *video = {.codec_id = kcmn_fcc2mt_vid(static_cast<int>(info.fourcc)),
            .width = info.width,
            .height = info.height,
            .fps = info.frames_per_second,
            .frame_count = info.frame_count,
            .bits_per_second = info.bits_per_second};
  return true;
}

bool describe_audio(krmfd_handle* demuxer, int number, kpix_aud_desc* audio) {
  krmfd_aud_info info;
  if (!audio) return true;
  if (krmfd_get_info_aud(demuxer, number, &info) != 0) return false;
  *audio = {.codec_id = kcmn_fcc2mt_aud(static_cast<int>(info.fourcc)),
            .sample_rate = info.sample_rate,
            .channels = info.channels,
            .bits_per_sample = info.bits_per_sample ? info.bits_per_sample : kDefaultSampleBits,
            .bits_per_second = info.bits_per_second};
  return true;
}

}  // namespace

int kpix_rmf_open(kpix_handle* handle, kpix_details* details) {
  krmfd_info info;
  krmfd_handle* demuxer = krmfd_create(&handle->fal, 0, &info, nullptr);
  ContainerOpen open(kRealMedia, *handle, *details, demuxer);
  if (!open) return KPIX_ERR_FAIL;
  for (int n = 0; n < info.stream_count; ++n) {
    if (info.kind[n] == KRMFD_STREAM_VIDEO && !describe_video(demuxer, n, open.add_video(n)))
      return KPIX_ERR_FAIL;
    if (info.kind[n] == KRMFD_STREAM_AUDIO && !describe_audio(demuxer, n, open.add_audio()))
      return KPIX_ERR_FAIL;
  }
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(rmf, kRealMedia)
