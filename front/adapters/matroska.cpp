// Matroska and WebM.
#include "front/adapters/container.hpp"
#include "parsers/matroska/kmkvd.h"

namespace kpix {
namespace {

Prefix prefix_for(int codec_id) {
  // What these decoders need in front of a frame is not in the configuration that the demuxer hands out.
  const bool real_video = codec_id >= KPIX_CODEC_RV10 && codec_id <= KPIX_CODEC_RV40;
  if (real_video || codec_id == KPIX_CODEC_WMV8 || codec_id == KPIX_CODEC_VC1) return Prefix::kRefused;
  return prefix_by_codec(codec_id, Prefix::kConfig);
}

constexpr Container kMatroska = {
    .demuxer = demuxer_of<kmkvd_get_format, kmkvd_delete, kmkvds_open, kmkvds_seek, kmkvds_get_frm,
                          kmkvds_get_format, kmkvds_close>(),
    .log_tag = "kpix_mkv",
    .prefix = prefix_for,
    .has_covers = true,
    // Some writers begin a track with blocks that hold nothing.
    .empty_frame = EmptyFrame::kAskAgain};

void describe_video(const kmkvd_vid_info& info, ContainerOpen& open, kpix_vid_desc& video) {
  video = {.codec_id = info.codec_id,
           .width = info.width,
           .height = info.height,
           .fps = info.frames_per_second,
           .frame_count = info.frame_count};
  video.detail = open.probe_config() | divx_detail(info.codec_id, info.fourcc);
}

void describe_audio(const kmkvd_aud_info& info, ContainerOpen& open, kpix_aud_desc& audio) {
  audio = {.codec_id = open.refine_aac(info.index, info.codec_id),
           .sample_rate = info.sample_rate,
           .channels = info.channels,
           .bits_per_sample = info.bits_per_sample};
}

void describe_text(const kmkvd_txt_info& info, ContainerOpen&, kpix_txt_desc& text) {
  text.codec_id = info.codec_id;
}

}  // namespace
}  // namespace kpix

using namespace kpix;

int kpix_mkv_open(kpix_handle* handle, kpix_details* details) {
  // Stepping on from the first frame needs its own time, which may be a little after 0.
  const uint8_t config = KMKVD_KEEP_BLOCK_TIMES;
  kmkvd_info info;
  kmkvd_handle* demuxer = kmkvd_create(&handle->fal, &config, &info, nullptr);
  ContainerOpen open(kMatroska, *handle, *details, demuxer);
  if (!open) return KPIX_ERR_FAIL;
  open.add_streams(info, KMKVD_TRACK_VIDEO, kmkvd_get_info_vid, describe_video);
  open.add_streams(info, KMKVD_TRACK_AUDIO, kmkvd_get_info_aud, describe_audio);
  open.add_streams(info, KMKVD_TRACK_SUBTITLE, kmkvd_get_info_txt, describe_text);
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(mkv, kMatroska)
