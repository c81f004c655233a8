// The info records of a file and its streams.
#include "parsers/avi/demuxer.hpp"

namespace kpix::avi {
namespace {

// What is added to a stream's suggested buffer size, which writers underestimate.
constexpr int kVideoMargin = 32768, kAudioMargin = 4096, kDrmMargin = 2048;

// The sum is done in 64 bits and then clamped, so a huge suggested size ends at INT32_MAX instead
// of wrapping. A suggestion of 1001 bytes with the audio margin gives 1008 + 4096 = 5104, and a
// suggestion of 0 still leaves the margin.
int32_t max_frame_bytes(const kavids_handle& stream, int margin) {
  return saturate<int32_t>(round_up<int64_t>(stream.header.buffer_size, 8) + margin);
}

void describe_audio(kavids_handle& stream) {
  const auto wave = record_of<WaveFormat>(stream.format);
  stream.audio = {.stream = stream.number,
                  .format_tag = wave.tag,
                  .max_frame_bytes = max_frame_bytes(stream, kAudioMargin),
                  .sample_rate = saturate<int32_t>(wave.sample_rate),
                  .bits_per_sample = wave.bits_per_sample,
                  .channels = wave.channels,
                  .bytes_per_second = saturate<int32_t>(wave.bytes_per_second),
                  .codec_id = kcmn_fcc2mt_aud(wave.tag),
                  .language = "und",
                  .name = stream.name.view()};
  // The flag makes the clock count frames instead of bytes. OpenDml::open() looks at it too: with
  // it set, the durations in the super index are taken as they stand.
  if (stream.audio.codec_id == KPIX_CODEC_AAC) stream.clock.frame_timed = true;
}

// Takes the first source that gives a size: the format record, then the rectangle in the stream
// header, then the main header. A bitmap of 640 by -480 fails the first test because both sides
// must be positive, so a negative height never gets out from there.
std::pair<int32_t, int32_t> picture_size(const kavids_handle& stream) {
  const auto bitmap = record_of<BitmapHeader>(stream.format);
  const StreamHeader& header = stream.header;
  if (bitmap.width > 0 && bitmap.height > 0) return {bitmap.width, bitmap.height};
  if (header.right != 0 && header.bottom != 0) {
    return {header.right - header.left, header.bottom - header.top};
  }
  return {stream.demuxer.main.width, stream.demuxer.main.height};
}

void describe_video(kavids_handle& stream) {
  const StreamHeader& header = stream.header;
  const auto [width, height] = picture_size(stream);
  // The main header of an OpenDML file counts the frames of the first RIFF chunk only.
  const bool own_count = stream.demuxer.opendml && header.length != 0;
  // Adding half the scale rounds the division to the nearest whole rate: 30000 / 1001 becomes
  // 30500 / 1001 = 30, where plain division would give 29. The sum is 64 bits wide so that a large
  // rate cannot wrap.
  const uint64_t rounded_rate = uint64_t{header.rate} + header.scale / 2;
  stream.video = {
      .stream = stream.number,
      .fourcc = header.handler,
      .max_frame_bytes = max_frame_bytes(stream, kVideoMargin),
      .width = width,
      .height = height,
      .frame_count = saturate<int32_t>(own_count ? header.length : stream.demuxer.main.total_frames),
      .frames_per_second = header.scale ? saturate<int32_t>(rounded_rate / header.scale) : 0,
      .codec_id = kcmn_fcc2mt_vid(static_cast<int>(header.handler))};
}

// A stream of this kind must have `protected_video` set before it gets here, as the pointer is
// followed without a test. The frame count is the main header's, after describe() has lowered it.
void describe_drm(kavids_handle& stream) {
  stream.drm = {.stream = stream.number,
                .fourcc = stream.header.handler,
                .max_frame_bytes = max_frame_bytes(stream, kDrmMargin),
                .video_stream = stream.protected_video->number,
                .frame_count = saturate<int32_t>(stream.demuxer.main.total_frames),
                .drm_kind = kcmn_fcc2mt_drm(static_cast<int>(stream.header.handler))};
}

// The longest stream, or the main header's word where that is a little longer.
kpix_time duration_of(const kavid_handle& demuxer) {
  // Among several streams, one that claims more units than the index has bytes is not believed.
  const bool doubt_lengths = !demuxer.opendml && demuxer.stream_count > 1 &&
                             (demuxer.idx1_met || demuxer.index_mode == KAVID_INDEX_SEEK_ONLY);
  kpix_time longest = 0;
  for (const auto& stream : demuxer.streams()) {
    const StreamHeader& header = stream->header;
    // A rate of 0 gives no usable time per unit, so such a stream has no say in the duration.
    if (header.rate == 0 || (doubt_lengths && header.length > demuxer.idx1.size)) continue;
    longest = std::max(longest, saturating_mul(kavid_frmtime_to_time(&stream->clock, 1), header.length));
  }
  const kpix_time stated = demuxer.stated_duration();
  // The stated duration wins only between one and two times the longest stream. With a longest
  // stream of 100 s, 150 s is accepted, while 90 s and 250 s both give 100 s. Comparing the
  // difference avoids doubling `longest`, which could overflow.
  return stated >= longest && stated - longest <= longest ? stated : longest;
}

// Relies on describe() having just reset `info`, so that `region_count` starts at 0.
void list_regions(kavid_handle& demuxer) {
  const auto add = [&info = demuxer.info](int kind, int64_t offset, int64_t size) {
    // An offset of 0 stands for an index that was not found. Once the table is full, further
    // regions are dropped without an error.
    if (offset > 0 && info.region_count < KAVID_MAX_REGIONS) {
      info.regions[info.region_count++] = {.kind = kind, .offset = offset, .size = size};
    }
  };
  // The data regions go first and so have first claim on the 16 places: with 14 movi lists, two
  // places are left for indexes.
  for (const kavid_movi& list : demuxer.movi) add(KAVID_REGION_DATA, list.start, list.end - list.start);
  add(KAVID_REGION_INDEX, demuxer.idx1.position, demuxer.idx1.size);
  for (const auto& stream : demuxer.streams()) {
    add(KAVID_REGION_INDEX, stream->super_index.position, stream->super_index.size);
  }
}

// What the sound leaves of the movi lists.
void estimate_video_rate(kavid_handle& demuxer) {
  // The sum works only if everything besides the one video stream is audio, since the bytes of any
  // other kind would be counted as video.
  if (demuxer.info.video_count != 1 || demuxer.info.audio_count != demuxer.stream_count - 1) return;
  int64_t bytes = 0;
  for (const kavid_movi& list : demuxer.movi) bytes += list.end - list.start;
  for (const auto& stream : demuxer.streams()) {
    // Needs the audio records, so describe_audio() must have run for the streams before.
    const int64_t sound = mul_div(stream->audio.bytes_per_second, stream->duration, KPIX_TIME_PER_SECOND);
    bytes = saturating_add(bytes, -sound);
  }
  for (const auto& stream : demuxer.streams()) {
    // If the sound accounts for all the bytes or more, no estimate is stored. Otherwise, lists of
    // 10,000,000 bytes with 100 s of sound at 16,000 bytes per second leave 8,400,000, or 84,000
    // per second for 100 s of video. Chunk headers inside the lists count as video.
    if (stream->kind == KAVID_STREAM_VIDEO && bytes > 0) {
      stream->video.bytes_per_second =
          saturate<int32_t>(mul_div(bytes, KPIX_TIME_PER_SECOND, stream->duration));
    }
  }
}

// The caller pairs `kind` with the member that describe() fills for that kind. The test on `kind`
// keeps a record that was never filled for this stream from being handed out.
template <class Info>
int copy_info(const kavids_handle* stream, int kind, Info kavids_handle::*record, Info* info) {
  if (!stream || !info || stream->kind != kind) return KAVID_ERR_ARGUMENT;
  *info = stream->*record;
  return KPIX_PARSER_OK;
}

}  // namespace

// Builds the public records from the parsed headers. The steps depend on each other: the frame
// count is settled first, `info` is replaced as a whole, then regions and stream records are
// filled in, and the video estimate comes last because it needs the audio records.
void describe(kavid_handle& demuxer) {
  for (const auto& stream : demuxer.streams()) {
    if (stream->kind == KAVID_STREAM_VIDEO && stream->header.length != 0) {
      // Must precede the stream loop below, where both video and DRM records read this count. If
      // the main header says 900 frames and a video stream 850, 850 is kept; a stream length of 0
      // means unknown and changes nothing.
      demuxer.main.total_frames = std::min(demuxer.main.total_frames, stream->header.length);
    }
  }
  // If there is an "idx1" chunk, the index mode decides; without one, only OpenDML indexes make
  // the file seekable by index.
  const bool indexed = demuxer.idx1.position > 0 ? demuxer.index_mode != KAVID_INDEX_NONE : demuxer.opendml;
  demuxer.info = {.stream_count = demuxer.stream_count,
                  .video_count = demuxer.count_of(KAVID_STREAM_VIDEO),
                  .audio_count = demuxer.count_of(KAVID_STREAM_AUDIO),
                  .drm_count = demuxer.count_of(KAVID_STREAM_DRM),
                  .duration = duration_of(demuxer),
                  .seekable = indexed ? KAVID_SEEKABLE_BY_INDEX : KAVID_SEEKABLE_BY_SCAN,
                  .tags = demuxer.info_met ? &demuxer.tags : nullptr};
  list_regions(demuxer);
  for (const auto& stream : demuxer.streams()) {
    // The stream number serves as the array index, so it must stay below KAVID_MAX_STREAMS.
    demuxer.info.kind[stream->number] = stream->kind;
    demuxer.info.fourcc[stream->number] = stream->header.handler;
    if (stream->kind == KAVID_STREAM_AUDIO) describe_audio(*stream);
    if (stream->kind == KAVID_STREAM_VIDEO) describe_video(*stream);
    if (stream->kind == KAVID_STREAM_DRM) describe_drm(*stream);
  }
  estimate_video_rate(demuxer);
}

int get_info(const kavids_handle* stream, kavid_vid_info* info) {
  return copy_info(stream, KAVID_STREAM_VIDEO, &kavids_handle::video, info);
}

int get_info(const kavids_handle* stream, kavid_aud_info* info) {
  return copy_info(stream, KAVID_STREAM_AUDIO, &kavids_handle::audio, info);
}

int get_info(const kavids_handle* stream, kavid_drm_info* info) {
  return copy_info(stream, KAVID_STREAM_DRM, &kavids_handle::drm, info);
}

// The incoming value of `*length` is not read, so a caller must size the buffer from an earlier
// call with a null one.
int get_tail(Bytes bytes, size_t skipped, void* buffer, int* length) {
  if (!length) return KAVID_ERR_ARGUMENT;
  const Bytes tail = ByteReader(bytes).at(skipped).rest();
  *length = static_cast<int>(tail.size());
  if (buffer) copy_bytes(buffer, tail);
  return KPIX_PARSER_OK;
}

// Gives only what follows the fixed record at the head of the format data. Kinds other than video
// and audio succeed with a length of 0.
int get_format(const kavids_handle& stream, void* buffer, int* length) {
  switch (stream.kind) {
    case KAVID_STREAM_VIDEO: return get_tail(stream.format, BitmapHeader::kFullSize, buffer, length);
    case KAVID_STREAM_AUDIO: return get_tail(stream.format, WaveFormat::kFullSize, buffer, length);
    default: return get_tail({}, 0, buffer, length);
  }
}

}  // namespace kpix::avi
