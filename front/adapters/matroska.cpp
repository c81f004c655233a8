// Matroska and WebM.
#include "front/adapters/container.hpp"
#include "parsers/matroska/kmkvd.h"

namespace kpix {
namespace {

Prefix prefix_for(int codec_id) {
  // What these decoders need in front of a frame is not in the configuration that the demuxer hands out.
  const bool real_video = codec_id >= KPIX_CODEC_RV10 && codec_id <= KPIX_CODEC_RV40;
  if (real_video || codec_id == KPIX_CODEC_WMV8 || codec_id == KPIX_CODEC_VC1) return Prefix::kRefused;
  return codec_id == KPIX_CODEC_VC1_ADVANCED ? Prefix::kConfig : prefix_by_codec(codec_id, Prefix::kConfig);
}

constexpr Container kMatroska = {
    .demuxer = demuxer_of<kmkvd_get_format, kmkvd_delete, kmkvds_open, kmkvds_seek, kmkvds_get_frm,
                          kmkvds_get_format, kmkvds_close>(),
    .log_tag = "kpix_mkv",
    .prefix = prefix_for,
    .has_covers = true};

// Each of the three passes over a stream beyond the descriptors of its kind.
bool add_video(ContainerOpen& open, kmkvd_handle* demuxer, int number) {
  kpix_vid_desc* video = open.add_video(number);
  if (!video) return true;
  kmkvd_vid_info info;
  if (kmkvd_get_info_vid(demuxer, number, &info) != 0) return false;
  *video = {.codec_id = info.codec_id,
            .width = info.width,
            .height = info.height,
            .fps = info.frames_per_second,
            .frame_count = info.frame_count};
  video->detail = open.probe_config() | divx_detail(info.codec_id, info.fourcc);
  return true;
}

bool add_audio(ContainerOpen& open, kmkvd_handle* demuxer, int number) {
  kpix_aud_desc* audio = open.add_audio();
  if (!audio) return true;
  kmkvd_aud_info info;
  if (kmkvd_get_info_aud(demuxer, number, &info) != 0) return false;
  *audio = {.codec_id = open.refine_aac(number, info.codec_id),
            .sample_rate = info.sample_rate,
            .channels = info.channels,
            .bits_per_sample = info.bits_per_sample,
            .name = info.name};
  std::ranges::copy(info.language, audio->language);
  return true;
}

bool add_text(ContainerOpen& open, kmkvd_handle* demuxer, int number) {
  kpix_txt_desc* text = open.add_text();
  if (!text) return true;
  kmkvd_txt_info info;
  if (kmkvd_get_info_txt(demuxer, number, &info) != 0) return false;
  *text = {.codec_id = info.codec_id, .name = info.name};
  std::ranges::copy(info.language, text->language);
  return true;
}

bool add_stream(ContainerOpen& open, kmkvd_handle* demuxer, int number, int kind) {
  switch (kind) {
    case KMKVD_TRACK_VIDEO: return add_video(open, demuxer, number);
    case KMKVD_TRACK_AUDIO: return add_audio(open, demuxer, number);
    case KMKVD_TRACK_SUBTITLE: return add_text(open, demuxer, number);
    default: return true;
  }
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
  for (int number = 0; number < info.stream_count; ++number) {
    if (!add_stream(open, demuxer, number, info.kind[number])) return KPIX_ERR_FAIL;
  }
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(mkv, kMatroska)
