// The frame readers and their times.
#include "parsers/matroska/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

// Bounds the search in fetch_checked_block, which would otherwise run to the end of a file without
// key frames.
constexpr int kMaxDroppedFrames = 10001;
// How much before the block that ended the search a subtitle stream's empty frame is dated.
constexpr kpix_time kEmptyFrameLead = KPIX_TIME_PER_SECOND / 10;

// The arguments of a frame reader.
struct Request {
  // Null for a size query.
  uint8_t* to;
  int room;
  // The caller's own variable, which read_frame has set to 0 before a reader runs.
  int& length;
  kpix_time* start;
  kpix_time* end;
};

// Each call uses up one step. With a seek time of 1000 and a duration of 40, successive calls give
// 1000, 1040 and 1080.
kpix_time count_frame(Stream& stream) {
  Reading& reading = stream.reading;
  return saturating_add(reading.seek_time,
                        saturating_mul(reading.frames_since_seek++, stream.frame_duration));
}

void time_block(Stream& stream, const kmkvd_block& block, bool measure_anew) {
  const Demuxer& demuxer = stream.demuxer;
  const kpix_time start =
      stream.counts_time ? count_frame(stream) : demuxer.time(block_timecode(stream.cluster, block));
  const std::optional<kpix_time> previous = std::exchange(stream.reading.previous_start, start);
  // Blocks that start at 100 and 140 give a duration of 40. The first block has no predecessor, so
  // a stream without a known duration keeps 0 until the second. This has to come before the end
  // time, which uses the result.
  if (previous && (measure_anew || stream.frame_duration == 0)) stream.frame_duration = start - *previous;
  const bool has_duration = stream.track.type == KMKVD_TRACK_SUBTITLE && block.duration != 0;
  stream.frame_start = start;
  stream.frame_end =
      saturating_add(start, has_duration ? demuxer.time(block.duration) : stream.frame_duration);
}

// Moves to the stream's next block. One of another track, which ends a subtitle's search, has no frames.
int fetch_block(Stream& stream, bool measure_anew) {
  // Clears what is left of the old block first, so that a failure below cannot leave a size or a
  // lace that belongs to it.
  stream.reading.pending_size = stream.reading.laces_left = 0;
  stream.payload.clear();
  kmkvd_block block;
  if (next_own_block(stream, block) != KPIX_PARSER_OK) {
    log_line(Log::kDebug, kLogTag, "get_blockgroup no more find block data. maybe EOF");
    return KPIX_PARSER_END;
  }
  // Comes before the ownership check because the empty frame of a subtitle stream needs times as
  // well.
  time_block(stream, block, measure_anew);
  if (!stream.owns(block)) return KPIX_PARSER_OK;
  // Callers allocate what a size query tells them.
  if (stream.file.size() > 0 && block.size > stream.file.size()) return KMKVD_ERR_READ;
  if (const int result = stream.payload.parse(stream.file, block); result != KPIX_PARSER_OK) return result;
  // NAL streams are measured and converted through frame 0 alone, so a block with several frames
  // is refused.
  return stream.nal_length_size != 0 && stream.payload.laced() ? KMKVD_ERR_CANNOT : 0;
}

// After a seek by the Cues, drops NAL frames that neither are flagged as key frames nor hold one.
int fetch_checked_block(Stream& stream) {
  for (int dropped = 0; dropped < kMaxDroppedFrames; ++dropped) {
    if (const int result = fetch_block(stream, false); result != KPIX_PARSER_OK) return result;
    // Three states: true delivers the frame, false drops it, and empty means that the check could
    // not decide, which ends in KMKVD_ERR_FILE. Frames that need no check stay true.
    std::optional<bool> key = true;
    if (stream.reading.check_key && stream.nal_length_size != 0 && !stream.payload.flagged_as_key()) {
      key = is_key_frame(stream.frame(0), kcmn_fcc2mt_vid(static_cast<int>(stream.fourcc)),
                         stream.nal_length_size);
    }
    if (key == false) continue;
    // One accepted or undecided frame ends the checking until something sets the flag again.
    stream.reading.check_key = false;
    return key ? 0 : KMKVD_ERR_FILE;
  }
  log_line(Log::kError, kLogTag, "Cannot find keyframe after seeking %d", kMaxDroppedFrames);
  return KMKVD_ERR_STATE;
}

// The room that the block's frames from `first` to before `last` need, or a kmkvd_err.
int measure(Stream& stream, int first, int last) {
  const int length_size = stream.nal_length_size;
  // A length field as wide as the start code is replaced in place and leaves the size unchanged.
  // Other widths need a trial conversion without a destination to learn the size.
  if (length_size != 0 && length_size != sizeof kNalStartCode) {
    return convert_units(stream.frame(0), length_size, nullptr, 0);
  }
  // Each frame gets its stripped bytes back: three frames of 100 stored bytes with 2 stripped ones
  // need 306.
  const int64_t size = stream.payload.size(first, last) +
                       static_cast<int64_t>(stream.track.stripped().size()) * (last - first);
  return size <= INT_MAX ? static_cast<int>(size) : KMKVD_ERR_READ;
}

// Writes those frames, for which there is room.
int copy_frames(Stream& stream, int first, int last, const Request& request) {
  if (stream.nal_length_size != 0) {
    const int produced = convert_units(stream.frame(0), stream.nal_length_size, request.to, request.room);
    // The result is a byte count or a negative error. 1200 sets the length to 1200 and returns 0,
    // while -1 sets the length to 0 and returns -1.
    request.length = std::max(produced, 0);
    return std::min(produced, 0);
  }
  uint8_t* to = request.to;
  for (int lace = first; lace < last; ++lace) {
    FrameBytes frame = stream.frame(lace);
    const int64_t size = frame.remaining();
    if (!frame.read(to, size)) return KMKVD_ERR_READ;
    to += size;
  }
  return KPIX_PARSER_OK;
}

void report_times(const Stream& stream, const Request& request) {
  if (!request.start || !request.end) return;
  // Start and end move together, so the empty frame keeps its duration.
  const kpix_time lead = stream.payload.count() == 0 ? kEmptyFrameLead : 0;
  *request.start = stream.frame_start - lead;
  *request.end = stream.frame_end - lead;
}

int read_block(Stream& stream, const Request& request) {
  // A size query leaves its size here, and the next call takes up the same block instead of
  // fetching another. Taking it clears it, so a copy that fails loses the frame. Since 0 stands
  // for nothing pending, a block of size 0 is not held back after a query.
  int size = std::exchange(stream.reading.pending_size, 0);
  const bool was_pending = size != 0;
  if (!was_pending) {
    if (const int result = fetch_checked_block(stream); result != KPIX_PARSER_OK) return result;
    size = measure(stream, 0, stream.payload.count());
    if (size < 0) return size;
  }
  report_times(stream, request);
  // Set before the room check, so KMKVD_ERR_ROOM comes with the size that was needed.
  request.length = size;
  if (!request.to) {
    stream.reading.pending_size = size;
    return KPIX_PARSER_OK;
  }
  if (request.room < size) return KMKVD_ERR_ROOM;
  const int result = copy_frames(stream, 0, stream.payload.count(), request);
  const bool stored_whole = stream.nal_length_size == 0 && stream.track.stripped().empty();
  return result == KMKVD_ERR_READ && was_pending && stored_whole ? KMKVD_ERR_FILE : result;
}

int read_lace(Stream& stream, const Request& request) {
  // Counts the frames still to deliver, including the current one. With 4 frames and 3 left, the
  // next is lace 1.
  int& left = stream.reading.laces_left;
  const bool fetched = left == 0;
  if (fetched) {
    // Audio measures its frame duration anew at each block, other tracks only while it is unknown.
    const int result = fetch_block(stream, stream.track.type == KMKVD_TRACK_AUDIO);
    if (result != KPIX_PARSER_OK) return result;
    left = stream.payload.count();
  }
  // All frames of one block report the block's times.
  report_times(stream, request);
  if (left == 0) return KPIX_PARSER_OK;
  const int count = stream.payload.count();
  const int lace = count - left;
  const int size = measure(stream, lace, lace + 1);
  if (size < 0) {
    // Gives up the rest of the block, so the next call fetches a new one.
    left = 0;
    return size;
  }
  request.length = size;
  if (!request.to) return KPIX_PARSER_OK;
  // A block fetched in this call needs room for all its frames, a later one only for the frame at
  // hand. When a laced block of four is refused, it keeps all 4 if just fetched and only the last
  // if begun earlier. An unlaced block keeps none.
  if (request.room < size || (fetched && request.room < stream.payload.size(0, count))) {
    // A block that has been begun is given up but for its last frame.
    left = !stream.payload.laced() ? 0 : fetched ? count : 1;
    return KMKVD_ERR_ROOM;
  }
  // Counts the frame as delivered before the copy, so a failing read is not tried again.
  --left;
  return copy_frames(stream, lace, lace + 1, request);
}

int read_frame(int (*read)(Stream&, const Request&), Stream* stream, void* buf, int room, int* len,
               kpix_time* start, kpix_time* end) {
  // A null `len` is refused before the stream is looked at.
  if (const int refused = len ? check_stream(stream) : KMKVD_ERR_ARG) return refused;
  *len = 0;
  return read(*stream, {static_cast<uint8_t*>(buf), room, *len, start, end});
}

}  // namespace
}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

int kmkvds_get_frm(kmkvds_handle* stream, void* buf, int room, int* len, kpix_time* start, kpix_time* end) {
  // The cast guards the member access. A pointer that fails it selects read_block, and
  // check_stream then refuses it in read_frame.
  const bool splits = handle_cast<Stream>(stream) && stream->splits_laces;
  return read_frame(splits ? read_lace : read_block, stream, buf, room, len, start, end);
}

int kmkvds_get_frm_default(kmkvds_handle* stream, void* buf, int room, int* len, kpix_time* start,
                           kpix_time* end) {
  return read_frame(read_block, stream, buf, room, len, start, end);
}

int kmkvds_get_frm_onebyone(kmkvds_handle* stream, void* buf, int room, int* len, kpix_time* start,
                            kpix_time* end) {
  return read_frame(read_lace, stream, buf, room, len, start, end);
}

kpix_time get_time_pts(kmkvds_handle* stream, int64_t cluster_timecode, int relative_timecode) {
  const int refused = check_stream(stream);
  // Errors share the return value with times, so a small negative result such as -7 can be a
  // kmkvd_err.
  return refused ? refused : stream->demuxer.time(saturating_add(cluster_timecode, relative_timecode));
}

// Ignores the timecodes and advances the count that time_block uses for streams that count their
// time, so a call shifts their later frames by one duration.
kpix_time get_time_dts(kmkvds_handle* stream, int64_t, int) {
  const int refused = check_stream(stream);
  return refused ? refused : count_frame(*stream);
}
