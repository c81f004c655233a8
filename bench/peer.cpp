extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/jobs.hpp"

namespace kpix::bench::peer {
namespace {

// An open file and one key packet of its first video stream. Streams are never probed: the header says
// enough, or in FLV the first packets do.
class KeyPacket {
 public:
  // Leaves the wanted key packet in `packet`. When the file does not open, has no video or runs
  // out of packets, `packet` stays empty, and callers test its size before they touch `stream`.
  KeyPacket(const std::string& path, double seconds) {
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return;
    while (!find_video() && av_read_frame(format_, packet) >= 0) av_packet_unref(packet);
    if (!stream) return;
    if (seconds == kMiddle) seconds = duration() / 2;
    // Time zero needs no seek, unless the header named no streams and the search for the video may
    // have used up the first packets.
    if (seconds > 0 || format_->ctx_flags & AVFMTCTX_NOHEADER) {
      // The target is in units of the stream's time base: at 1/512, 2.5 seconds become 1280.
      av_seek_frame(format_, stream->index, static_cast<int64_t>(seconds / av_q2d(stream->time_base)),
                    AVSEEK_FLAG_BACKWARD);
    }
    while (av_read_frame(format_, packet) >= 0 &&
           !(packet->stream_index == stream->index && packet->flags & AV_PKT_FLAG_KEY)) {
      av_packet_unref(packet);
    }
  }

  ~KeyPacket() {
    av_packet_free(&packet);
    avformat_close_input(&format_);
  }

  AVStream* stream = nullptr;
  AVPacket* packet = av_packet_alloc();

 private:
  // Can be called again as streams turn up. It keeps the first video stream and has the demuxer
  // drop packets of the others.
  bool find_video() {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      AVStream* candidate = format_->streams[i];
      if (!stream && candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) stream = candidate;
      if (candidate != stream) candidate->discard = AVDISCARD_ALL;
    }
    return stream != nullptr;
  }

  // The container's duration is in units of AV_TIME_BASE; without one, the stream's own stands in,
  // in its time base.
  double duration() const {
    return format_->duration > 0 ? static_cast<double>(format_->duration) / AV_TIME_BASE
                                 : static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }

  AVFormatContext* format_ = nullptr;
};

bool scale(const AVFrame& frame, uint8_t* rgba) {
  SwsContext* scaler =
      sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), kThumbnailWidth,
                     kThumbnailHeight, AV_PIX_FMT_RGBA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  uint8_t* const planes[4] = {rgba};
  const int strides[4] = {4 * kThumbnailWidth};
  const bool scaled =
      scaler && sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) > 0;
  sws_freeContext(scaler);
  return scaled;
}

}  // namespace

void thumbnail(const std::string& path, double seconds, Thumbnail& out) {
  out.made = false;
  const KeyPacket key(path, seconds);
  if (key.packet->size == 0) return;
  const AVCodec* codec = avcodec_find_decoder(key.stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  avcodec_parameters_to_context(decoder, key.stream->codecpar);
  // Must be set before avcodec_open2, which reads it.
  decoder->thread_count = 1;
  // The null packet drains the decoder, so that it gives the picture out without waiting for later
  // frames. The chain stops at the first failure, and the frees below run either way.
  out.made = avcodec_open2(decoder, codec, nullptr) >= 0 && avcodec_send_packet(decoder, key.packet) >= 0 &&
             avcodec_send_packet(decoder, nullptr) >= 0 && avcodec_receive_frame(decoder, frame) >= 0 &&
             scale(*frame, out.rgba.data());
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
}

bool details(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* format = nullptr;
  const bool opened = avformat_open_input(&format, path.c_str(), nullptr, nullptr) >= 0;
  // Harmless after a failed open, which leaves `format` null.
  avformat_close_input(&format);
  return opened;
}

std::vector<uint8_t> key_frame(const std::string& path) {
  const KeyPacket key(path, kMiddle);
  if (key.packet->size == 0) return {};
  const bool hevc = key.stream->codecpar->codec_id == AV_CODEC_ID_HEVC;
  AVBSFContext* filter = nullptr;
  // Codecs other than HEVC go through the null filter, which passes the packet on unchanged.
  av_bsf_alloc(av_bsf_get_by_name(hevc ? "hevc_mp4toannexb" : "null"), &filter);
  avcodec_parameters_copy(filter->par_in, key.stream->codecpar);
  av_bsf_init(filter);
  av_bsf_send_packet(filter, key.packet);
  // The filter took over the data of the packet it was sent and left it blank, so the same packet
  // can receive the result.
  av_bsf_receive_packet(filter, key.packet);
  av_bsf_free(&filter);
  return {key.packet->data, key.packet->data + key.packet->size};
}

}  // namespace kpix::bench::peer
