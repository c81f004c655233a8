// RealMedia.
#include "front/adapters/container.hpp"
#include "parsers/realmedia/krmfd.h"

using namespace kpix;

namespace {

// The `prefix` function ignores its argument, so each stream gets the same answer, `kConfig`.
constexpr Container kRealMedia = {
    .demuxer = demuxer_of<krmfd_get_format, krmfd_delete, krmfds_open, krmfds_seek, krmfds_get_frm,
                          krmfds_get_format, krmfds_close>(),
    .log_tag = nullptr,
    .prefix = [](int) { return Prefix::kConfig; },
    .empty_frame = EmptyFrame::kRefuse};

// Assigning a whole new record zeroes the members left unnamed here, `display_width`,
// `display_height` and `detail` among them.
void describe_video(const krmfd_vid_info& info, ContainerOpen&, kpix_vid_desc& video) {
  video = {.codec_id = kcmn_fcc2mt_vid(static_cast<int>(info.fourcc)),
           .width = info.width,
           .height = info.height,
           .fps = info.frames_per_second,
           .frame_count = info.frame_count,
           .bits_per_second = info.bits_per_second};
}

// `bits_per_sample` alone passes through a helper; the other numbers are copied as the demuxer
// gave them. Language, name and detail end up empty, since the whole record is replaced.
void describe_audio(const krmfd_aud_info& info, ContainerOpen&, kpix_aud_desc& audio) {
  audio = {.codec_id = kcmn_fcc2mt_aud(static_cast<int>(info.fourcc)),
           .sample_rate = info.sample_rate,
           .channels = info.channels,
           .bits_per_sample = bits_per_sample_or_usual(info.bits_per_sample),
           .bits_per_second = info.bits_per_second};
}

}  // namespace

int kpix_rmf_open(kpix_handle* handle, kpix_details* details) {
  krmfd_info info;
  // The demuxer is created on the handle's own copy of the file functions. Its result goes
  // straight to `ContainerOpen`, and `info` is read only after that object has tested true.
  krmfd_handle* demuxer = krmfd_create(&handle->fal, 0, &info, nullptr);
  ContainerOpen open(kRealMedia, *handle, *details, demuxer);
  if (!open) return KPIX_ERR_FAIL;
  open.add_streams(info, KRMFD_STREAM_VIDEO, krmfd_get_info_vid, describe_video);
  open.add_streams(info, KRMFD_STREAM_AUDIO, krmfd_get_info_aud, describe_audio);
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(rmf, kRealMedia)
