// AVI.
#include "front/adapters/container.hpp"
#include "parsers/avi/kavid.h"

namespace kpix {
namespace {

// Opens AVI files and tells the shared container code how to handle them. kpix_avi_open creates
// the demuxer, has its video and audio records copied into descriptors, and ends with finish.
// Describing a video stream also probes its first frame, so the open does more than read headers.
// The macro at the end supplies the remaining operations from the same kAvi.
Prefix prefix_for(int codec_id) {
  switch (codec_id) {
    case KPIX_CODEC_WMV8: return Prefix::kSizeAndConfigHead;
    case KPIX_CODEC_VC1: return Prefix::kVc1Layer;
    case KPIX_CODEC_VC1_ADVANCED: return Prefix::kVc1HeadersAndFrameCode;
    default: return prefix_by_codec(codec_id, Prefix::kNone);
  }
}

// AVI files commonly store a dropped frame as a chunk of 0 bytes. kStepOver moves on to the next
// frame instead of passing an empty one to the decoder.
constexpr Container kAvi = {
    .demuxer = demuxer_of<kavid_get_format, kavid_delete, kavids_open, kavids_seek, kavids_get_frm,
                          kavids_get_format, kavids_close>(),
    .log_tag = "kpix_avi",
    .prefix = prefix_for,
    .logs_unseekable = true,
    .empty_frame = EmptyFrame::kStepOver,
};

void describe_video(const kavid_vid_info& info, ContainerOpen& open, kpix_vid_desc& video) {
  video = {.codec_id = info.codec_id,
           .width = info.width,
           .height = info.height,
           .fps = info.frames_per_second,
           .frame_count = info.frame_count,
           .bits_per_second = bits_per_second(info.bytes_per_second)};
  // Must follow the assignment above: the probe needs the codec id in the descriptor, and
  // assigning the whole record later would clear these bits. A failed probe adds 0, so the bits
  // found from the fourcc remain.
  video.detail =
      open.probe_first_frame(ContainerOpen::Afterwards::kKeepOpen) | divx_detail(info.codec_id, info.fourcc);
}

void describe_audio(const kavid_aud_info& info, ContainerOpen&, kpix_aud_desc& audio) {
  // A sample size of 0 in the record is reported as 16 bits, while 24 stays 24.
  audio = {.codec_id = info.codec_id,
           .sample_rate = info.sample_rate,
           .channels = info.channels,
           .bits_per_sample = bits_per_sample_or_usual(info.bits_per_sample),
           .bits_per_second = bits_per_second(info.bytes_per_second)};
}

}  // namespace
}  // namespace kpix

int kpix_avi_open(kpix_handle* handle, kpix_details* details) {
  const int index_mode = KAVID_INDEX_SEEK_ONLY;
  kavid_info info;
  kavid_handle* demuxer = kavid_create(&handle->fal, &index_mode, &info, nullptr);
  kpix::ContainerOpen open(kpix::kAvi, *handle, *details, demuxer);
  // Returns before info is read, because a null demuxer may have left it uninitialised.
  if (!open) return KPIX_ERR_FAIL;
  open.add_streams(info, KAVID_STREAM_VIDEO, kavid_get_info_vid, kpix::describe_video);
  open.add_streams(info, KAVID_STREAM_AUDIO, kavid_get_info_aud, kpix::describe_audio);
  // A single counted entry is enough to mark the whole file as protected.
  details->protection = info.drm_count > 0 ? KPIX_PROTECTION_DIVX : KPIX_PROTECTION_NONE;
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(avi, kpix::kAvi)
