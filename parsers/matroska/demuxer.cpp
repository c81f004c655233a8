// The life of the handles, and the info records.
#include "parsers/matroska/demuxer.hpp"

#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

// Creates and deletes the container handle, opens and closes its streams, and fills the records
// that describe them. kmkvd_create() parses the header through a file of its own, while each
// stream opens another with the container's copy of the file operations. The container owns its
// Stream objects, so opening and closing changes their state but doesn't create or free them.
// Functions that take a container look the stream up by index; those that take a stream check that
// it is open and then call the same functions. The build fails here if duration or seekable moves
// within kmkvd_info.
static_assert(offsetof(kmkvd_info, duration) == 272 && offsetof(kmkvd_info, seekable) == 280);

constexpr uint32_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int kDefaultBitDepth = 16;

// The handle is checked before stream_count is read, and valid indices run from 0 to stream_count
// - 1.
Stream* stream_at(const Demuxer* demuxer, int index) {
  const bool valid = handle_cast<Demuxer>(demuxer) && index >= 0 && index < demuxer->stream_count;
  return valid ? demuxer->streams[index].get() : nullptr;
}

// Appends without checking for room and counts on region_count starting at 0, which holds because
// kmkvd_create() clears the record first. A size beyond 32 bits is clamped.
void add_region(kmkvd_info& info, int kind, const Element& element) {
  info.regions[info.region_count++] = {
      .kind = kind, .offset = element.data_start, .size = saturate<uint32_t>(element.size)};
}

void describe(Demuxer& demuxer, kmkvd_info& info) {
  info.stream_count = demuxer.stream_count;
  for (int i = 0; i < demuxer.stream_count; ++i) {
    const Stream& stream = *demuxer.streams[i];
    info.fourcc[i] = stream.fourcc;
    switch (stream.track.type) {
      case KMKVD_TRACK_VIDEO: ++info.video_count; break;
      case KMKVD_TRACK_AUDIO: ++info.audio_count; break;
      case KMKVD_TRACK_SUBTITLE: ++info.text_count; break;
      // Tracks of other types keep their fourcc and their index, but kind stays 0 and no counter
      // includes them.
      default: continue;
    }
    info.kind[i] = stream.track.type;
  }
  // The product is in nanoseconds and is divided down to ticks of 100 ns: a scale of 1,000,000 and
  // a duration of 60,000 give 600,000,000 ticks, or 60 s.
  info.duration = mul_div(demuxer.info.timecode_scale, demuxer.info.duration, kNanosecondsPerTick);
  info.seekable = 1;
  // The record points into the demuxer, so info.tags is valid only until the handle is deleted.
  if (map_tags(demuxer)) info.tags = &demuxer.tags;
  add_region(info, KMKVD_REGION_CLUSTER, *demuxer.first_cluster);
  if (!demuxer.cues.empty()) add_region(info, KMKVD_REGION_CUES, demuxer.cues_element);
}

// Has to follow the assignment of the whole record, which would wipe these fields. A long language
// is cut so that the last byte stays zero. The name is not copied: it points to the track's own
// text and is valid as long as the container.
template <class Info>
void name_track(Track& track, Info& info) {
  copy_bytes(info.language, bytes_of(std::string_view(track.language).substr(0, sizeof info.language - 1)));
  info.name = {.encoding = KPIX_TEXT_UTF8,
               .length = static_cast<int32_t>(std::strlen(track.name)),
               .data = reinterpret_cast<uint8_t*>(track.name)};
}

int open_mode(const Track& track) {
  if (track.type == KMKVD_TRACK_VIDEO) return KCMN_FAL_STREAM | KCMN_FAL_VIDEO;
  return track.type == KMKVD_TRACK_AUDIO ? KCMN_FAL_STREAM : KCMN_FAL_READ;
}

// Starts the stream afresh at the first Cluster, with nothing kept from an earlier opening in its
// reading state or frame times. If that Cluster can't be entered the file is closed again, so
// check_stream() goes on refusing the stream and a later open can be tried.
int open_stream(Stream& stream) {
  if (stream.file.is_open()) {
    log_line(Log::kError, kLogTag, "stream already opened");
    return KMKVD_ERR_FILE;
  }
  if (!stream.file.open(stream.demuxer.ops, open_mode(stream.track))) {
    log_line(Log::kError, kLogTag, "[kmkvds_open] kmkv_fopen() failed");
    return KMKVD_ERR_FILE;
  }
  const Element& first = *stream.demuxer.first_cluster;
  stream.cluster = {.first_data_start = first.data_start, .first_size = saturate<uint32_t>(first.size)};
  stream.reading = {};
  stream.frame_start = stream.frame_end = 0;
  if (enter_cluster(stream.file, first, stream.cluster)) return KPIX_PARSER_OK;
  stream.file.close();
  return KMKVD_ERR_CANNOT;
}

// Calls an operation of the container for an open stream.
template <class Operation, class... Args>
int ask_container(Stream* stream, Operation operation, Args... args) {
  // Operations find the stream again by its index, so the one thing added to the container's
  // version is the check that the stream is open.
  const int refused = check_stream(stream);
  return refused ? refused : operation(&stream->demuxer, stream->index, args...);
}

}  // namespace

int check_stream(const Stream* stream) {
  if (!handle_cast<Stream>(stream)) return KMKVD_ERR_ARG;
  if (!stream->file.is_open()) return KMKVD_ERR_STATE;
  return KPIX_PARSER_OK;
}

// `read` is called only with a valid handle and an element. The file belongs to the caller and is
// merely wrapped for the time of the call.
int read_into_handle(Demuxer* demuxer, const kcmn_fal_ops* ops, void* file, const kmkvd_element* element,
                     bool (*read)(Demuxer&, ElementReader&, const Element&)) {
  LentFile reader(ops, file);
  return reader.finish(handle_cast<Demuxer>(demuxer) && element &&
                       read(*demuxer, reader, element_of(*element)));
}

}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

// The info record is untouched if the arguments, the allocation or the opening of the file fail,
// and cleared before parsing starts. Until release() the Owner frees the demuxer on each early
// return; after it the caller holds the handle and ends it with kmkvd_delete().
kmkvd_handle* kmkvd_create(const kcmn_fal_ops* ops, const uint8_t* config, kmkvd_info* info, int* err) {
  if (!ops || !info) return fail_create(err, KMKVD_ERR_ARG);
  Owner<Demuxer> demuxer = make_owner<Demuxer>();
  if (!demuxer) return fail_create(err, KMKVD_ERR_ROOM);
  demuxer->ops = *ops;
  demuxer->keeps_block_times = config && (*config & KMKVD_KEEP_BLOCK_TIMES);
  ElementReader file;
  if (!file.open(demuxer->ops)) {
    log_line(Log::kError, kLogTag, "[kmkv_create] file open failed");
    return fail_create(err, KMKVD_ERR_FILE);
  }
  *info = {};
  if (!read_file_header(*demuxer, file)) {
    log_line(Log::kError, kLogTag, "[kmkvd_create] header parsing failed");
    return fail_create(err, KMKVD_ERR_HEADER);
  }
  if (demuxer->stream_count == 0) {
    log_line(Log::kError, kLogTag, "stream count == 0!!!");
    return fail_create(err, KMKVD_ERR_STATE);
  }
  // Needs the header to have been read, because it uses first_cluster without a test.
  describe(*demuxer, *info);
  set_optional(err, KPIX_PARSER_OK);
  return demuxer.release();
}

void kmkvd_delete(kmkvd_handle* handle) { delete_handle<Demuxer>(handle); }

// The largest frame is taken as 1.5 bytes per pixel, so 1920 by 1080 gives 3,110,400. The frame
// rate is cut to a whole number: a period of 40,000,000 ns gives 25, one of 33,366,667 gives 29,
// and a track without a period gives 0. The type of the track is not checked.
int kmkvd_get_info_vid(kmkvd_handle* handle, int index, kmkvd_vid_info* info) {
  const Stream* stream = stream_at(handle, index);
  if (!stream || !info) return KMKVD_ERR_ARG;
  const kmkvd_video& video = stream->track.video;
  const uint32_t period = stream->track.default_duration;
  *info = {
      .index = index,
      .fourcc = stream->fourcc,
      .max_frame_bytes = saturate<int32_t>(mul_div(uint64_t{video.pixel_width} * 3, video.pixel_height, 2)),
      .width = saturate<int32_t>(video.pixel_width),
      .height = saturate<int32_t>(video.pixel_height),
      .valid = 1,
      .frame_count = saturate<int32_t>(mul_div(handle->info.timecode_scale, handle->info.duration, period)),
      .frames_per_second = static_cast<int32_t>(period ? kNanosecondsPerSecond / period : 0),
      .codec_id = kcmn_fcc2mt_vid(static_cast<int>(stream->fourcc)),
      .colour = video.colour};
  return KPIX_PARSER_OK;
}

int kmkvd_get_info_aud(kmkvd_handle* handle, int index, kmkvd_aud_info* info) {
  Stream* stream = stream_at(handle, index);
  if (!stream || !info) return KMKVD_ERR_ARG;
  const kmkvd_audio& audio = stream->track.audio;
  *info = {.index = index,
           .fourcc = stream->fourcc,
           .sample_rate = audio.frequency,
           .bits_per_sample = audio.bit_depth ? audio.bit_depth : kDefaultBitDepth,
           .channels = audio.channels,
           .valid = 1,
           .codec_id = kcmn_fcc2mt_aud(static_cast<int>(stream->fourcc)),
           .seek_pre_roll = static_cast<int64_t>(stream->track.seek_pre_roll),
           .codec_delay = static_cast<int64_t>(stream->track.codec_delay)};
  name_track(stream->track, *info);
  return KPIX_PARSER_OK;
}

int kmkvd_get_info_txt(kmkvd_handle* handle, int index, kmkvd_txt_info* info) {
  Stream* stream = stream_at(handle, index);
  if (!stream || !info) return KMKVD_ERR_ARG;
  *info = {.index = index,
           .fourcc = stream->fourcc,
           .valid = 1,
           .codec_id = kcmn_fcc2mt_sub(static_cast<int>(stream->fourcc))};
  name_track(stream->track, *info);
  return KPIX_PARSER_OK;
}

int kmkvd_get_format(kmkvd_handle* handle, int index, void* buf, int* len) {
  const Stream* stream = stream_at(handle, index);
  return stream && len ? write_configuration(*stream, static_cast<uint8_t*>(buf), *len) : KMKVD_ERR_ARG;
}

// The stream is opened just for this call, so the call fails if the caller already has it open.
// The result is kept aside while the stream is closed again.
int kmkvd_get_idx_table(kmkvd_handle* handle, int index, kpix_idx_entry* buf, int room, int* size,
                        int* count) {
  Stream* stream = stream_at(handle, index);
  if (!stream) return KMKVD_ERR_ARG;
  if (handle->cues.empty() || !stream->is_video()) return KMKVD_ERR_CANNOT;
  int result = 0;
  if (!kmkvds_open(handle, index, &result)) {
    log_line(Log::kError, kLogTag, "kmkvds_open() failed!");
    return result;
  }
  result = kmkvds_get_idx_table(stream, buf, room, size, count);
  kmkvds_close(stream);
  return result;
}

// The returned pointer is the container's own object. It is given back with kmkvds_close() and
// must not be used after the container is deleted.
kmkvds_handle* kmkvds_open(kmkvd_handle* handle, int index, int* err) {
  Stream* stream = stream_at(handle, index);
  if (!stream) return nullptr;
  const int result = open_stream(*stream);
  set_optional(err, result);
  if (result == KPIX_PARSER_OK) return stream;
  log_line(Log::kError, kLogTag, "strm_open() failed");
  return nullptr;
}

// The object stays with the container and can be opened again. Its cue and cluster lists are
// dropped, so nodes obtained from kmkvds_find_cluster_list() end here too.
void kmkvds_close(kmkvds_handle* stream) {
  if (!handle_cast<Stream>(stream)) return;
  if (!stream->file.is_open()) {
    log_line(Log::kError, kLogTag, "ERR: stream %d already closed!", stream->index);
  }
  stream->file.close();
  stream->cues = {};
  stream->clusters = {};
}

// A pointer that is no stream handle gives KMKVD_ERR_ARG, and a closed stream gives
// KMKVD_ERR_STATE.
int kmkvds_get_info_vid(kmkvds_handle* stream, kmkvd_vid_info* info) {
  return ask_container(stream, kmkvd_get_info_vid, info);
}

int kmkvds_get_info_aud(kmkvds_handle* stream, kmkvd_aud_info* info) {
  return ask_container(stream, kmkvd_get_info_aud, info);
}

int kmkvds_get_info_txt(kmkvds_handle* stream, kmkvd_txt_info* info) {
  return ask_container(stream, kmkvd_get_info_txt, info);
}

int kmkvds_get_format(kmkvds_handle* stream, void* buf, int* len) {
  return ask_container(stream, kmkvd_get_format, buf, len);
}
