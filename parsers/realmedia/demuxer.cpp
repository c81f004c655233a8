/*
 * Opens a container, describes its streams and hands out their frames. `krmfd_create` parses the
 * header once with a reader of its own, makes one stream entry per usable description and fills
 * the info. A stream must then be opened before frames can be read; opening gives it a separate
 * packet reader and the state in `reading`, and closing drops both. The stream handles live inside
 * the container and point back to it, so they are valid only as long as it is.
 */
#include "parsers/realmedia/demuxer.hpp"

namespace kpix::realmedia {
namespace {

// Does not check for room: the header holds at most KRMFD_MAX_STREAMS descriptions, and a plain
// audio file has one stream and no descriptions. The stored pointer requires that the container
// stays where it is.
krmfds_handle& add_stream(krmfd_handle& container, krmfd_stream_kind kind) {
  krmfds_handle& stream = container.streams[container.stream_count];
  stream.container = &container;
  stream.index = container.stream_count++;
  stream.kind = kind;
  return stream;
}

template <class Format>
bool accept(const std::optional<Format>& format, Format& to) {
  if (format) to = *format;
  return format.has_value();
}

bool add_streams(krmfd_handle& container) {
  const Header& header = container.header;
  if (header.plain_audio) add_stream(container, KRMFD_STREAM_AUDIO).audio = header.plain_audio->format;
  for (const MediaProperties& media : std::span(header.media, header.media_count)) {
    // Stops instead of skipping, so that stream `i` always belongs to `header.media[i]`; the info
    // and format calls use one index for both.
    if (!media.has_mime_type) break;
    krmfds_handle& stream = add_stream(container, media.kind);
    stream.number = media.stream_number;
    const Bytes description = media.description;
    // One description that cannot be read refuses the whole file, not just its stream.
    if (media.kind == KRMFD_STREAM_VIDEO && !accept(read_video_format(description), stream.video)) {
      return false;
    }
    if (media.kind == KRMFD_STREAM_AUDIO && !accept(read_audio_format(description), stream.audio)) {
      return false;
    }
  }
  return true;
}

void list_regions(const Header& header, krmfd_info& info) {
  const auto add = [&](krmfd_region_kind kind, Extent extent) {
    // Regions beyond the limit are dropped without an error.
    if (info.region_count == KRMFD_MAX_REGIONS) return;
    info.regions[info.region_count++] = {.kind = kind, .offset = extent.position, .size = extent.size};
  };
  if (header.plain_audio) {
    // All that lies in front of the audio data counts as header.
    add(KRMFD_REGION_HEADER, {0, header.plain_audio->data.position});
    add(KRMFD_REGION_DATA, header.plain_audio->data);
  }
  if (header.properties) add(KRMFD_REGION_HEADER, *header.properties);
  for (int i = 0; i < header.media_count; ++i) add(KRMFD_REGION_HEADER, header.media[i].extent);
  for (int i = 0; i < header.data_count; ++i) add(KRMFD_REGION_DATA, header.data[i].extent);
  for (const IndexChunk& index : header.indexes) add(KRMFD_REGION_INDEX, index.extent);
}

// Adds to the counts in `info`, so these have to be 0 before; `krmfd_create` clears them.
void describe(krmfd_handle& container, krmfd_info& info) {
  info.stream_count = container.stream_count;
  for (const krmfds_handle& stream : std::span(container.streams, container.stream_count)) {
    const bool is_video = stream.kind == KRMFD_STREAM_VIDEO;
    info.video_count += is_video;
    info.audio_count += stream.kind == KRMFD_STREAM_AUDIO;
    info.kind[stream.index] = stream.kind;
    info.fourcc[stream.index] = is_video ? stream.video.fourcc : stream.audio.fourcc;
  }
  info.duration = container.header.duration_ms * KPIX_TIME_PER_MS;
  info.seekable = container.has_index();
  list_regions(container.header, info);
  // Points into the container and must not be used after the container is deleted.
  if (container.header.content) info.tags = &container.tags;
}

}  // namespace
}  // namespace kpix::realmedia

using namespace kpix;
using namespace kpix::realmedia;

krmfd_handle* krmfd_create(const kcmn_fal_ops* ops, int /*duration*/, krmfd_info* info, int* err) {
  // Done before anything can fail, so a failed call leaves an empty info.
  set_optional(info, {});
  if (!ops) return fail_create(err, KRMFD_ERR_ARG);
  FileReader file;
  if (!file.open(*ops)) return fail_create(err, KRMFD_ERR_IO);
  Owner<krmfd_handle> container = make_owner<krmfd_handle>();
  if (!container) return fail_create(err, KRMFD_ERR_MEMORY);
  container->ops = *ops;

  const bool accepted = read_header(file, container->header);
  // Has to come before the test of `accepted`: a lack of memory makes the header fail as well and
  // would be reported as a bad format.
  if (container->header.out_of_memory) return fail_create(err, KRMFD_ERR_MEMORY);
  if (!accepted || !add_streams(*container)) return fail_create(err, KRMFD_ERR_FORMAT);
  if (const int result = krmfd_get_tags(container.get())) return fail_create(err, result);
  if (info) describe(*container, *info);
  set_optional(err, KPIX_PARSER_OK);
  // From here on the caller owns the container and gives it back through `krmfd_delete`.
  return container.release();
}

void krmfd_delete(krmfd_handle* container) { delete_handle<krmfd_handle>(container); }

int krmfd_get_info_vid(krmfd_handle* container, int index, krmfd_vid_info* out) {
  // The kind is not checked. For a stream that is not video, the format fields are those of an
  // untouched `VideoFormat`.
  const krmfds_handle* stream = stream_at(container, index);
  if (!stream || !out) return KRMFD_ERR_HANDLE;
  *out = {.index = index,
          .fourcc = stream->video.fourcc,
          .width = stream->video.width,
          .height = stream->video.height,
          .seekable = container->has_index(),
          .bits_per_second = saturate<int32_t>(container->header.media[index].average_bit_rate)};
  return KPIX_PARSER_OK;
}

int krmfd_get_info_aud(krmfd_handle* container, int index, krmfd_aud_info* out) {
  const krmfds_handle* stream = stream_at(container, index);
  if (!stream || !out) return KRMFD_ERR_HANDLE;
  // The bit rate below is rounded to the nearest: 104 bytes a minute are 832 bits, or 13.87 a
  // second, and adding 30 before dividing by 60 makes that 14. The product is 64 bits wide because
  // a 32-bit one could overflow.
  const AudioFormat& audio = stream->audio;
  *out = {.index = index,
          .fourcc = audio.fourcc,
          .max_frame_bytes = saturate<int32_t>(audio.block_size()),
          .sample_rate = audio.sample_rate,
          .bits_per_sample = audio.bits_per_sample,
          .channels = audio.channels,
          .seekable = container->has_index(),
          .bits_per_second = static_cast<int32_t>((int64_t{audio.bytes_per_minute} * 8 + 30) / 60),
          .flavor = audio.flavor,
          .unit_bits = static_cast<int32_t>(audio.unit_bits),
          .codec_data_length = static_cast<int32_t>(audio.codec_data.size())};
  // The size is bounded, since `read_version_5` refuses more than KRMFD_MAX_CODEC_DATA bytes.
  copy_bytes(out->codec_data, audio.codec_data);
  return KPIX_PARSER_OK;
}

// With no buffer this only tells the length. A buffer has to hold the whole description, as `len`
// is written but not read.
int krmfd_get_format(krmfd_handle* container, int index, void* buf, int* len) {
  if (!stream_at(container, index)) return KRMFD_ERR_HANDLE;
  const Array<uint8_t>& description = container->header.media[index].description;
  set_optional(len, description.isize());
  if (buf) copy_bytes(buf, description);
  return KPIX_PARSER_OK;
}

krmfds_handle* krmfds_open(krmfd_handle* container, int index, int* err) {
  krmfds_handle* stream = stream_at(container, index);
  if (!stream) return fail_create(err, KRMFD_ERR_HANDLE);
  // One reader per stream: it must be closed before it can be opened again.
  if (stream->reading) return fail_create(err, KRMFD_ERR_IO);
  // The packet reader is given the container's header and the number by which packets name their
  // stream, which is not the index.
  Owner<Reading> reading = make_owner<Reading>(container->header, stream->number);
  if (!reading) return fail_create(err, KRMFD_ERR_MEMORY);
  if (!reading->packets.open(container->ops)) return fail_create(err, KRMFD_ERR_IO);
  // Stored only when all has worked, so a failed call leaves the stream closed.
  stream->reading = std::move(reading);
  set_optional(err, KPIX_PARSER_OK);
  return stream;
}

int krmfds_close(krmfds_handle* stream) {
  if (!handle_cast<krmfds_handle>(stream)) return KRMFD_ERR_HANDLE;
  // The handle itself belongs to the container and is not freed. Closing a closed stream is no
  // error, and a frame not yet handed out is lost.
  stream->reading.reset();
  return KPIX_PARSER_OK;
}

int krmfds_get_info_vid(krmfds_handle* stream, krmfd_vid_info* out) {
  if (const int error = check_open(stream)) return error;
  return krmfd_get_info_vid(stream->container, stream->index, out);
}

int krmfds_get_info_aud(krmfds_handle* stream, krmfd_aud_info* out) {
  if (const int error = check_open(stream)) return error;
  return krmfd_get_info_aud(stream->container, stream->index, out);
}

int krmfds_get_format(krmfds_handle* stream, void* buf, int* len) {
  if (const int error = check_open(stream)) return error;
  return krmfd_get_format(stream->container, stream->index, buf, len);
}

int krmfds_handle::prepare_frame() {
  // A frame stays here until it has been copied out, so asking for its size first does not lose
  // it.
  if (reading->ready) return KPIX_PARSER_OK;
  Frame frame;
  int result = KPIX_PARSER_OK;
  if (kind == KRMFD_STREAM_VIDEO) {
    result = reading->video.next(reading->packets, frame);
  } else if (!container->header.plain_audio) {
    result = reading->audio.next(audio, reading->packets, frame);
  }
  // After a failure nothing is kept, and the next call tries to read again.
  if (result == KPIX_PARSER_OK) reading->ready = frame;
  return result;
}

// Works in one or two calls. Without a buffer it reports length and time and keeps the frame; with
// a large enough buffer it copies the frame and lets go of it.
int krmfds_get_frm(krmfds_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                   kpix_time* end) {
  if (const int error = check_open(stream)) return error;
  if (!len) return KRMFD_ERR_ARG;
  *len = 0;
  if (const int result = stream->prepare_frame(); result != KPIX_PARSER_OK) return result;
  const Frame frame = *stream->reading->ready;
  *len = saturate<int>(frame.size());
  set_optional(start, frame.time_ms * KPIX_TIME_PER_MS);
  // Only one time is known for a frame, so start and end are equal.
  set_optional(end, frame.time_ms * KPIX_TIME_PER_MS);
  if (!buf) return KPIX_PARSER_OK;
  // The frame is kept and `len` already holds the size needed, so the caller can try again. The
  // comparison respects signs: a negative length is too small, not huge.
  if (std::cmp_less(buf_len, frame.size())) {
    return stream->audio.is_aac() ? KRMFD_ERR_STATE : KRMFD_ERR_MEMORY;
  }
  // A frame comes in two parts, which are joined only here.
  copy_bytes(buf, frame.head);
  copy_bytes(static_cast<uint8_t*>(buf) + frame.head.size(), frame.data);
  stream->reading->ready.reset();
  return KPIX_PARSER_OK;
}

// Walks a file of the caller's with a table of the caller's. It fills the container's header only
// and adds no streams. The type list is ignored, so the first chunk may be of any type.
int krmfd_parse(const krmfd_handler* table, int count, const uint32_t* /*types*/, int /*type_count*/,
                const kcmn_fal_ops* ops, void* file, krmfd_handle* container) {
  if (!handle_cast<krmfd_handle>(container) || !ops || !table || count < 0) return KRMFD_PARSE_REFUSED;
  FileReader reader;
  if (!reader.borrow(*ops, file)) return KRMFD_PARSE_UNREADABLE;
  return read_chunks({table, table + count}, reader, container->header);
}

int krmfd_parse_ra(const kcmn_fal_ops* ops, void* file, krmfd_handle* container) {
  if (!handle_cast<krmfd_handle>(container) || !ops) return KRMFD_PARSE_REFUSED;
  FileReader reader;
  return reader.borrow(*ops, file) ? read_plain_audio(reader, container->header) : KRMFD_PARSE_FAILED;
}

int krmfd_get_tags(krmfd_handle* container) {
  if (!handle_cast<krmfd_handle>(container)) return KRMFD_ERR_HANDLE;
  // Failing to store a text is the one error `fill_tags` can have, and it is reported as a lack of
  // memory.
  return fill_tags(container->header, container->tags) ? int{KPIX_PARSER_OK} : KRMFD_ERR_MEMORY;
}
