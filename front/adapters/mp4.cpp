// MP4, 3GP and QuickTime.
#include "front/adapters/container.hpp"
#include "parsers/mp4/stream.hpp"

namespace kpix {
namespace {

Prefix prefix_for(int codec_id) {
  // Whatever stands before the sequence header in an advanced-profile configuration is dropped by
  // kVc1Headers; other codecs get theirs whole.
  return codec_id == KPIX_CODEC_VC1_ADVANCED ? Prefix::kVc1Headers : Prefix::kConfig;
}

bool step(void* stream, kpix_time& landed) { return mp4::step_to_next_key_frame(AnyHandle{stream}, landed); }

// An SEI message stands before the first slice of its access unit (ITU-T H.264, 7.4.1.2.3), and the first
// sample of a large picture may be megabytes long.
int read_before_first_slice(void* stream, uint8_t* buffer, int room, int* size) {
  // Set as probe_read, so it serves only probe_first_frame(); extraction still reads whole
  // samples.
  return mp4::get_frm_before_first_slice(AnyHandle{stream}, buffer, room, size);
}

constexpr Container kMp4 = {
    .demuxer = demuxer_of<kmp4fd_get_format, kmp4fd_delete, kmp4fds_open, kmp4fds_seek, kmp4fds_get_frm,
                          kmp4fds_get_format, kmp4fds_close>(),
    .log_tag = "kpix_mp4",
    .prefix = prefix_for,
    .has_covers = true,
    .step = step,
    .probe_read = read_before_first_slice,
};

// An H.264 stream may tell its frame packing only in its first sample.
kpix_detail_bits probe(ContainerOpen& open, int codec_id) {
  const kpix_detail_bits bits = open.probe_config();
  // The first sample is read only for H.264, and only if the configuration does not already name a
  // packing, which spares most of the cost of opening.
  if (codec_id != KPIX_CODEC_H264 ||
      bits & (KPIX_DETAIL_H264_SIDE_BY_SIDE | KPIX_DETAIL_H264_TOP_AND_BOTTOM)) {
    return bits;
  }
  // The configuration's bits are kept and the sample's added. The stream is closed again, so the
  // first extraction opens it afresh.
  return bits | open.probe_first_frame(ContainerOpen::Afterwards::kClose);
}

void describe_video(const kmp4fd_vid_info& info, ContainerOpen& open, kpix_vid_desc& video) {
  constexpr int kQuarterTurn = 90;
  // Assigned as a whole before the probe, which reads codec_id back from the descriptor.
  video = {.codec_id = info.codec_id,
           .width = info.width,
           .height = info.height,
           .display_width = info.display_width,
           .display_height = info.display_height,
           .fps = info.fps,
           .frame_count = info.sample_count,
           .bits_per_second = bits_per_second(info.bytes_per_second)};
  // Rotation comes from the container alone. Without clearing these bits first, the OR below could
  // mix two values: 1 and 2 would become 3.
  video.detail = probe(open, info.codec_id) & ~KPIX_DETAIL_ROTATION;
  // The field counts quarter turns, so 270 degrees is stored as 3.
  video.detail |= static_cast<kpix_detail_bits>(info.rotation / kQuarterTurn) << KPIX_DETAIL_ROTATION_SHIFT;
}

void describe_audio(const kmp4fd_aud_info& info, ContainerOpen& open, kpix_aud_desc& audio) {
  // refine_aac() returns any codec other than AAC as it came.
  audio = {.codec_id = open.refine_aac(info.index, info.codec_id),
           .sample_rate = info.sample_rate,
           .channels = info.channels,
           .bits_per_sample = info.bits_per_sample,
           .bits_per_second = bits_per_second(info.bytes_per_second)};
}

void describe_text(const kmp4fd_txt_info& info, ContainerOpen&, kpix_txt_desc& text) {
  text.codec_id = info.codec_id;
}

}  // namespace
}  // namespace kpix

int kpix_mp4_open(kpix_handle* handle, kpix_details* details) {
  kmp4fd_info info;
  kmp4fd_handle* demuxer = kmp4fd_create(&handle->fal, 0, &info, nullptr);
  kpix::ContainerOpen open(kpix::kMp4, *handle, *details, demuxer);
  // On failure this returns before info is used.
  if (!open) return KPIX_ERR_FAIL;
  open.add_streams(info, KMP4FD_TRACK_VIDEO, kmp4fd_get_info_vid, kpix::describe_video);
  open.add_streams(info, KMP4FD_TRACK_AUDIO, kmp4fd_get_info_aud, kpix::describe_audio);
  open.add_streams(info, KMP4FD_TRACK_TEXT, kmp4fd_get_info_txt, kpix::describe_text);
  // This and the vendor tag have their place between the constructor, which resets the details,
  // and finish(), which copies them into the handle. Set earlier they would be lost; set later the
  // handle's copy would lack them.
  details->protection = info.piff_header ? KPIX_PROTECTION_PIFF : KPIX_PROTECTION_NONE;
  kmp4fd_get_info_vndtag(demuxer, &details->vendor);
  return open.finish(info.duration, info.seekable, info.tags);
}

KPIX_CONTAINER_ADAPTER(mp4, kpix::kMp4)
