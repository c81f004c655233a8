// MP4, 3GP and QuickTime.
#include "front/adapters/container.hpp"
#include "parsers/mp4/stream.hpp"

namespace kpix {
namespace {

constexpr Container kMp4 = {
    .demuxer = demuxer_of<kmp4fd_get_format, kmp4fd_delete, kmp4fds_open, kmp4fds_seek, kmp4fds_get_frm,
                          kmp4fds_get_format, kmp4fds_close>(),
    .log_tag = "kpix_mp4",
    .prefix =
        [](int codec_id) {
          return codec_id == KPIX_CODEC_VC1_ADVANCED ? Prefix::kVc1Headers : Prefix::kConfig;
        },
    .has_covers = true,
    .step = [](void* stream,
               kpix_time& landed) { return mp4::step_to_next_key_frame(AnyHandle{stream}, landed); },
};

// An H.264 stream may tell its frame packing only in its first sample.
kpix_detail_bits probe(ContainerOpen& open, int codec_id) {
  const kpix_detail_bits bits = open.probe_config();
  if (codec_id != KPIX_CODEC_H264 || bits & (KPIX_DETAIL_H264_SIDE_BY_SIDE | KPIX_DETAIL_H264_TOP_AND_BOTTOM))
    return bits;
  return bits | open.probe_first_frame(ContainerOpen::Afterwards::kClose);
}

bool add_video(ContainerOpen& open, kmp4fd_handle* demuxer, int number) {
  constexpr int kQuarterTurn = 90;
  kmp4fd_vid_info info;
  if (kmp4fd_get_info_vid(demuxer, number, &info) != KPIX_PARSER_OK) return false;
  if (kpix_vid_desc* video = open.add_video(number)) {
    *video = {.codec_id = info.codec_id,
              .width = info.width,
              .height = info.height,
              .display_width = info.display_width,
              .display_height = info.display_height,
              .fps = info.fps,
              .frame_count = info.sample_count,
              .bits_per_second = bits_per_second(info.bytes_per_second)};
    const auto turns = static_cast<kpix_detail_bits>(info.rotation / kQuarterTurn);
    video->detail = (probe(open, info.codec_id) & ~KPIX_DETAIL_ROTATION) | turns
                                                                               << KPIX_DETAIL_ROTATION_SHIFT;
  }
  return true;
}

bool add_audio(ContainerOpen& open, kmp4fd_handle* demuxer, int number) {
  kmp4fd_aud_info info;
  if (kmp4fd_get_info_aud(demuxer, number, &info) != KPIX_PARSER_OK) return false;
  if (kpix_aud_desc* audio = open.add_audio()) {
    *audio = {.codec_id = open.refine_aac(number, info.codec_id),
              .sample_rate = info.sample_rate,
              .channels = info.channels,
              .bits_per_sample = info.bits_per_sample,
              .bits_per_second = bits_per_second(info.bytes_per_second),
              .name = info.name};
    std::memcpy(audio->language, info.language, sizeof audio->language);
  }
  return true;
}

bool add_text(ContainerOpen& open, kmp4fd_handle* demuxer, int number) {
  kmp4fd_txt_info info;
  if (kmp4fd_get_info_txt(demuxer, number, &info) != KPIX_PARSER_OK) return false;
  if (kpix_txt_desc* text = open.add_text()) {
    *text = {.codec_id = info.codec_id, .name = info.name};
    std::memcpy(text->language, info.language, sizeof text->language);
  }
  return true;
}

bool add_stream(ContainerOpen& open, kmp4fd_handle* demuxer, int number, int kind) {
  switch (kind) {
    case KMP4FD_TRACK_VIDEO: return add_video(open, demuxer, number);
    case KMP4FD_TRACK_AUDIO: return add_audio(open, demuxer, number);
    case KMP4FD_TRACK_TEXT: return add_text(open, demuxer, number);
    default: return true;
  }
}

}  // namespace
}  // namespace kpix

int kpix_mp4_open(kpix_handle* handle, kpix_details* details) {
  kmp4fd_info info;
  kmp4fd_handle* demuxer = kmp4fd_create(&handle->fal, 0, &info, nullptr);
  kpix::ContainerOpen open(kpix::kMp4, *handle, *details, demuxer);
  if (!open) return KPIX_ERR_FAIL;
  for (int number = 0; number < info.stream_count; ++number) {
    if (!kpix::add_stream(open, demuxer, number, info.kind[number])) return KPIX_ERR_FAIL;
  }
  details->protection = info.piff_header ? KPIX_PROTECTION_PIFF : KPIX_PROTECTION_NONE;
  kmp4fd_get_info_vndtag(demuxer, &details->vendor);
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(mp4, kpix::kMp4)
