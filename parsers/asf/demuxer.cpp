// The C interface: handles, argument checks and info records.
#include "common/handle.hpp"
#include "parsers/asf/stream.hpp"
#include "platform/log.hpp"

using namespace kpix;
using namespace kpix::asf;

// Puts a C interface over the ASF header and stream readers. kwmfd_create() parses the header into
// the demuxer, which also holds a fixed slot for each stream index. kwmfds_open() fills a slot
// with a Stream built on that header, and kwmfds_close() empties it again. Calls on a stream pass
// check_open() first, then go to its Stream or, for descriptions, back to the demuxer with the
// index kept in the slot. Stream handles belong to the demuxer and must not be used after it is
// deleted.
struct kwmfds_handle : Handle<fourcc_be("WMFS")> {
  kwmfd_handle* demuxer = nullptr;
  int index = 0;
  Owner<Stream> stream;  // while it is open
};

// Members are destroyed in reverse order, so the open streams go before the header they were built
// on. Keep `streams` behind `header`.
struct kwmfd_handle : Handle<fourcc_be("WMFD")> {
  kcmn_fal_ops ops;
  Owner<Header> header;
  kwmfds_handle streams[KWMFD_MAX_STREAMS];
};

namespace {

// Callers in C depend on this layout, so a change that moves these fields must not compile.
static_assert(offsetof(kwmfd_info, duration) == 272 && sizeof(kwmfd_frm_detail) == 540);

constexpr int kAudioFrameSlack = 4096;

const Track* find_track(kwmfd_handle* demuxer, int index) {
  // The handle is checked before the header is touched. The track found lives in the header, until
  // kwmfd_parse_hdr() replaces that.
  const bool exists =
      handle_cast<kwmfd_handle>(demuxer) && index >= 0 && index < demuxer->header->track_count;
  return exists ? &demuxer->header->tracks[index] : nullptr;
}

int check_open(kwmfds_handle* stream) {
  if (!handle_cast<kwmfds_handle>(stream)) return KWMFD_ERR_ARGUMENT;
  // Callers test the result as a condition, which works because KPIX_PARSER_OK is 0.
  return stream->stream ? int{KPIX_PARSER_OK} : KWMFD_ERR_STATE;
}

void describe_regions(const Header& header, kwmfd_info& info) {
  const auto add = [&](kwmfd_region_kind kind, int64_t from, int64_t to) {
    // Appends at region_count, so the record must have been cleared before. A region whose end
    // lies before its start gets size 0.
    info.regions[info.region_count++] = {
        .kind = kind, .offset = from, .size = std::max<int64_t>(to - from, 0)};
  };
  // The data region begins with the data object's own header, which stands right before the first
  // packet.
  const int64_t data_start = header.first_packet - kDataHeaderSize;
  add(KWMFD_REGION_HEADER, 0, data_start);
  if (header.first_packet < header.data_end) add(KWMFD_REGION_DATA, data_start, header.data_end);
  if (header.is_indexed()) add(KWMFD_REGION_INDEX, header.data_end, header.file_size);
}

void describe(Header& header, kwmfd_info& info) {
  info.stream_count = header.track_count;
  info.video_count = header.video_count;
  info.audio_count = header.audio_count;
  for (int i = 0; i < header.track_count; ++i) {
    info.kind[i] = header.tracks[i].kind;
    info.fourcc[i] = header.tracks[i].fourcc;
  }
  info.duration = header.duration();
  info.seekable = 1;
  // The tags and the protection are lent, not copied: these pointers end with the demuxer or with
  // its next successful kwmfd_parse_hdr().
  if (header.has_tags) info.tags = &header.tags;
  describe_regions(header, info);
  if (header.protection.encrypted) info.protection = &header.protection;
}

// A null of this type converts to whichever handle pointer the caller returns.
std::nullptr_t refuse_open(int* err) {
  return fail_create(err, report(KWMFD_ERR_ARGUMENT, "ERR: stream open failed"));
}

}  // namespace

// Nothing is checked here: the stream must be open.
bool kpix::asf::step_to_next_key_frame(kwmfds_handle* stream, kpix_time& landed) {
  return stream->stream->step(landed) == KPIX_PARSER_OK;
}

int kwmfd_parse_hdr(kwmfd_handle* demuxer) {
  if (!handle_cast<kwmfd_handle>(demuxer)) return KWMFD_ERR_ARGUMENT;
  // The new header is read on the side, so a failure leaves the old one and the open streams as
  // they were.
  auto header = make_owner<Header>();
  if (!header) return KWMFD_ERR_FORMAT;
  if (const int result = read_header(demuxer->ops, *header); result != KPIX_PARSER_OK) return result;
  // Streams refer to the old header and must be closed before it is replaced. Their handles then
  // answer KWMFD_ERR_STATE until they are opened again.
  for (kwmfds_handle& stream : demuxer->streams) stream.stream.reset();
  demuxer->header = std::move(header);
  return KPIX_PARSER_OK;
}

kwmfd_handle* kwmfd_create(const kcmn_fal_ops* ops, const void*, kwmfd_info* info, int* err) {
  // Cleared before the first check, so a failed call leaves an empty record.
  set_optional(info, {});
  if (!ops) return fail_create(err, KWMFD_ERR_ARGUMENT);
  auto demuxer = make_owner<kwmfd_handle>();
  if (!demuxer || !(demuxer->header = make_owner<Header>())) return fail_create(err, KWMFD_ERR_MEMORY);
  demuxer->ops = *ops;
  Header& header = *demuxer->header;
  // Whatever the reason, a header that cannot be read is reported as KWMFD_ERR_FORMAT.
  if (read_header(demuxer->ops, header) != KPIX_PARSER_OK) {
    return fail_create(err, report(KWMFD_ERR_FORMAT, "kwmfd_parse_hdr() failed"));
  }
  // Only create insists on a stream; kwmfd_parse_hdr() accepts a header without one.
  if (header.track_count == 0) return fail_create(err, report(KWMFD_ERR_FORMAT, "cannot find any stream"));
  if (info) describe(header, *info);
  set_optional(err, KPIX_PARSER_OK);
  // From here the caller owns the demuxer and ends it with kwmfd_delete().
  return demuxer.release();
}

void kwmfd_delete(kwmfd_handle* demuxer) { delete_handle<kwmfd_handle>(demuxer); }

int kwmfd_get_info_vid(kwmfd_handle* demuxer, int index, kwmfd_vid_info* info) {
  set_optional(info, {});
  const Track* track = find_track(demuxer, index);
  if (!info || !track || track->kind != KWMFD_STREAM_VIDEO) return KWMFD_ERR_ARGUMENT;
  // Half a frame time is added below to round the rate to the nearest whole number: 29.97 frames
  // per second become 30. An unknown frame time of 0 gives a rate of 0.
  const kpix_time frame_time = track->extended.frame_time;
  *info = {.stream = index,
           .fourcc = track->fourcc,
           .max_frame_bytes = saturate<int32_t>(track->extended.max_object_size),
           .width = track->width,
           .height = track->height,
           .bit_count = track->bits,
           .indexed = demuxer->header->is_indexed(),
           .bytes_per_second = static_cast<int32_t>(track->extended.bit_rate / CHAR_BIT),
           .frames_per_second =
               frame_time ? static_cast<int32_t>((KPIX_TIME_PER_SECOND + frame_time / 2) / frame_time) : 0};
  return KPIX_PARSER_OK;
}

int kwmfd_get_info_aud(kwmfd_handle* demuxer, int index, kwmfd_aud_info* info) {
  set_optional(info, {});
  const Track* track = find_track(demuxer, index);
  if (!info || !track || track->kind != KWMFD_STREAM_AUDIO) return KWMFD_ERR_ARGUMENT;
  // If the header states no largest object, the size is estimated from the block: 2230 + 4096 =
  // 6326, rounded up to 6328.
  const auto largest = saturate<int32_t>(track->extended.max_object_size);
  *info = {.stream = index,
           .format_tag = track->fourcc,
           .max_frame_bytes = largest ? largest : round_up(track->block_align + kAudioFrameSlack, 8),
           .sample_rate = track->sample_rate,
           .bits_per_sample = track->bits,
           .channels = track->channels,
           .bytes_per_second = track->bytes_per_second,
           .block_align = track->block_align,
           .duration = demuxer->header->duration(),
           .indexed = demuxer->header->is_indexed(),
           .name = track->extended.name.view()};
  copy_bytes(info->language, bytes_of(track->language));
  return KPIX_PARSER_OK;
}

int kwmfd_get_format(kwmfd_handle* demuxer, int index, void* buf, int* len) {
  const Track* track = find_track(demuxer, index);
  if (!track || !len) return KWMFD_ERR_ARGUMENT;
  // The room in `buf` is not known here. Call with a null `buf` first to learn the length, then
  // with a buffer of at least that size.
  if (buf) copy_bytes(buf, track->codec_data);
  *len = track->codec_data.isize();
  return KPIX_PARSER_OK;
}

int kwmfd_get_idx_table(kwmfd_handle* demuxer, int index, kpix_idx_entry* buf, int buf_bytes, int* bytes,
                        int* count) {
  int result = KPIX_PARSER_OK;
  // Opens the stream just for this call, so it fails while the caller has the same stream open.
  kwmfds_handle* stream = kwmfds_open(demuxer, index, &result);
  if (!stream) return report(result, "kwmfds_open failed");
  result = kwmfds_get_idx_table(stream, buf, buf_bytes, bytes, count);
  kwmfds_close(stream);
  return result;
}

kwmfds_handle* kwmfds_open(kwmfd_handle* demuxer, int index, int* err) {
  // Also refuses a bad demuxer, so its slots can be used below.
  if (!find_track(demuxer, index)) {
    report(0, "ERR: check stream index number!");
    return refuse_open(err);
  }
  kwmfds_handle& handle = demuxer->streams[index];
  if (handle.stream) {
    log_line(Log::kError, kLogTag, "ERR: stream %d already opened!", index);
    return refuse_open(err);
  }
  // The stream stays local until it has opened, so a failure leaves the slot closed and free for
  // another try.
  auto stream = make_owner<Stream>(*demuxer->header, index);
  if (!stream) return fail_create(err, KWMFD_ERR_MEMORY);
  if (const int result = stream->open(demuxer->ops); result != KPIX_PARSER_OK) {
    return fail_create(err, result);
  }
  handle.demuxer = demuxer;
  handle.index = index;
  handle.stream = std::move(stream);
  set_optional(err, KPIX_PARSER_OK);
  return &handle;
}

int kwmfds_close(kwmfds_handle* stream) {
  if (!handle_cast<kwmfds_handle>(stream)) return KWMFD_ERR_ARGUMENT;
  // The slot itself stays valid. Closing twice does no harm, and the stream can be opened again.
  stream->stream.reset();
  return KPIX_PARSER_OK;
}

int kwmfds_get_info_vid(kwmfds_handle* stream, kwmfd_vid_info* info) {
  if (const int result = check_open(stream)) return result;
  return kwmfd_get_info_vid(stream->demuxer, stream->index, info);
}

int kwmfds_get_info_aud(kwmfds_handle* stream, kwmfd_aud_info* info) {
  if (const int result = check_open(stream)) return result;
  return kwmfd_get_info_aud(stream->demuxer, stream->index, info);
}

int kwmfds_get_format(kwmfds_handle* stream, void* buf, int* len) {
  if (const int result = check_open(stream)) return result;
  return kwmfd_get_format(stream->demuxer, stream->index, buf, len);
}

int kwmfds_get_idx_table(kwmfds_handle* stream, kpix_idx_entry* buf, int buf_bytes, int* bytes, int* count) {
  if (const int result = check_open(stream)) return result;
  const KeyIndex& index = stream->demuxer->header->index;
  // The table is given only for the video stream that the index belongs to, and only if it has
  // enough rows.
  if (stream->stream->track().kind != KWMFD_STREAM_VIDEO || !stream->stream->owns_index() ||
      index.rows() < KeyIndex::kMinRows) {
    return KWMFD_ERR_NO_KEY;
  }
  const int room = buf_bytes / int{sizeof *buf};
  int entries = 0;
  for (int row = 0; row < index.rows(); ++row) {
    // Neighbouring rows that name the same packet make one entry: packets 0, 0, 5, 5, 9 give
    // three. The first row of such a run supplies the time.
    if (row > 0 && index.packet(row) == index.packet(row - 1)) continue;
    if (buf && entries < room) buf[entries] = {.time = index.time(row)};
    // Counting goes on when the buffer is full or null, so the caller learns the size that is
    // needed. With room for 2 of 3 entries, two are written, the count is 3 and the result is
    // KWMFD_ERR_BUFFER.
    ++entries;
  }
  set_optional(bytes, saturate<int>(uint64_t{sizeof *buf} * entries));
  set_optional(count, entries);
  return buf && entries > room ? KWMFD_ERR_BUFFER : int{KPIX_PARSER_OK};
}

int kwmfds_get_frm(kwmfds_handle* stream, void* buf, int buf_len, int* len, kpix_time* start, kpix_time* end,
                   kwmfd_frm_detail* detail) {
  if (const int result = check_open(stream)) return result;
  set_optional(detail, {});
  // A negative length counts as no room.
  const std::span room(static_cast<uint8_t*>(buf), buf ? static_cast<size_t>(std::max(buf_len, 0)) : 0);
  FrameInfo frame;
  // Without a buffer the next frame is only peeked at, and `detail` stays cleared.
  const int result =
      buf ? stream->stream->read_frame(room, frame, detail) : stream->stream->peek_frame(frame);
  // On failure the length and the times are left untouched.
  if (result != KPIX_PARSER_OK) return result;
  set_optional(len, frame.size);
  set_optional(start, frame.start);
  // The end is the start plus the nominal frame time, so it equals the start when that time is 0.
  set_optional(end, saturating_add(frame.start, stream->stream->track().extended.frame_time));
  return KPIX_PARSER_OK;
}

int kwmfds_seek(kwmfds_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  if (const int result = check_open(stream)) return result;
  return landed ? stream->stream->seek(target, *landed, mode) : KWMFD_ERR_STATE;
}

int kwmfds_time_seek(kwmfds_handle* stream, const kpix_time* time, kpix_time* landed, const int64_t* pos) {
  if (const int result = check_open(stream)) return result;
  // The position says where the search begins. The time is merely put into `landed` before the
  // search.
  if (!time || !landed || !pos) return KWMFD_ERR_ARGUMENT;
  *landed = *time;
  return stream->stream->find_key_frame(*pos, *landed);
}

int kwmfd_seek_crawl(kwmfds_handle* stream, const kpix_time* target, kpix_time* landed) {
  if (const int result = check_open(stream)) return result;
  // Lands on the last key frame that is not later than the target, or on the first one in the file
  // if there is none.
  return target && landed ? stream->stream->crawl_back(*target, *landed) : KWMFD_ERR_ARGUMENT;
}

int kwmfd_seek_crawl_next(kwmfds_handle* stream, const kpix_time* target, kpix_time* landed) {
  if (const int result = check_open(stream)) return result;
  // Lands on a key frame later than the target, walking on from the key frame before it.
  return target && landed ? stream->stream->crawl_forward(*target, *landed) : KWMFD_ERR_ARGUMENT;
}

int kwmfd_crawl_get_ts(kwmfds_handle* stream, void*, int64_t position, kpix_time* ts) {
  if (const int result = check_open(stream)) return result;
  // A position before the first packet gives time 0, and one at or behind the end of the data
  // gives KPIX_PARSER_END.
  return ts ? stream->stream->send_time(position, *ts) : KWMFD_ERR_ARGUMENT;
}
