// Seeking by the Cues, and the key-frame table.
#include "parsers/matroska/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

// Fills the stream's cue list on first use and keeps it. A track without cues of its own borrows
// those collected without a track number, and uses_all_cues records that for the callers that
// treat such cues differently. True means that the list is not empty, which the callers rely on
// for their index arithmetic.
bool prepare_cues(Stream& stream) {
  if (!stream.cues.empty()) return true;
  if (!collect_cues(stream.demuxer, stream.track.number, stream.cues)) return false;
  stream.uses_all_cues = stream.cues.empty();
  return (!stream.uses_all_cues || collect_cues(stream.demuxer, {}, stream.cues)) && !stream.cues.empty();
}

// Needs first_cluster, which read_segment demands before it accepts a file. The reading state
// stays as run_seek cleared it.
int rewind(Stream& stream) {
  stream.demuxer.current_cue = 0;
  return enter_cluster(stream.file, *stream.demuxer.first_cluster, stream.cluster) ? 0 : KMKVD_ERR_READ;
}

int land_on_cue(Stream& stream, int index, int unreadable) {
  Demuxer& demuxer = stream.demuxer;
  // Set before anything is read, so a landing that fails still moves the current cue.
  demuxer.current_cue = index;
  const kmkvd_cue_entry& cue = stream.cues[index];
  Element element;
  if (!stream.file.header_at(saturating_add(demuxer.base, cue.cluster_position), element)) return unreadable;
  // A cue may point at something other than a Cluster, so the element found there is checked
  // before the stream's state changes.
  if (element.id != kCluster) {
    log_line(Log::kError, kLogTag, "###seek position error");
    return KMKVD_ERR_CANNOT;
  }
  stream.reading = {.seek_time = demuxer.time(cue), .skip_to_seek_time = true, .check_key = true};
  return enter_cluster(stream.file, element, stream.cluster) ? 0 : KMKVD_ERR_CANNOT;
}

int seek_next_cue(Stream& stream, kpix_time target) {
  const int before = find_cue(stream.demuxer, stream.cues, target, false);
  // find_cue gives -1 for a target before the first cue, so index 0 is then the next one.
  if (before + 1 < stream.cues.isize()) return land_on_cue(stream, before + 1, KMKVD_ERR_READ);
  // Past the last cue, landing on it leaves current_cue there for a later KPIX_SEEK_PREVIOUS. The
  // cluster is then replaced by an empty one at the segment's end, with next_block at the same
  // place.
  if (const int result = land_on_cue(stream, before, KMKVD_ERR_READ); result != KPIX_PARSER_OK) return result;
  stream.reading = {};
  stream.cluster.next_block = place(stream.cluster, {.data_start = stream.demuxer.segment.end()}).data_start;
  return KPIX_PARSER_END;
}

int seek(Stream& stream, kpix_time target, unsigned mode) {
  Demuxer& demuxer = stream.demuxer;
  if (target == 0 && (mode == KPIX_SEEK_AT_OR_BEFORE || mode == KPIX_SEEK_NEAREST)) return rewind(stream);
  if (mode > KPIX_SEEK_NEAREST) return KMKVD_ERR_CANNOT;
  validate_cues(demuxer, stream.file);
  if (demuxer.cues.empty()) {
    return mode == KPIX_SEEK_PREVIOUS ? KMKVD_ERR_CANNOT : crawl(stream, target, mode == KPIX_SEEK_NEXT);
  }
  if (!prepare_cues(stream)) return KMKVD_ERR_CANNOT;
  if (mode == KPIX_SEEK_NEXT) return seek_next_cue(stream, target);
  // The current cue may be an index into another stream's cues.
  if (mode == KPIX_SEEK_PREVIOUS) {
    // With current_cue 12 and only 5 cues here, 11 is clamped to 4; from cue 0 the seek lands on
    // cue 0 again. The list must not be empty, or the upper bound would fall below the lower.
    return land_on_cue(stream, std::clamp(demuxer.current_cue - 1, 0, stream.cues.isize() - 1),
                       KMKVD_ERR_READ);
  }
  // Borrowed cues are never rounded up to the next one; they give the cue at or before the target.
  const int index =
      find_cue(demuxer, stream.cues, target, mode == KPIX_SEEK_NEAREST && !stream.uses_all_cues);
  return index < 0 ? rewind(stream) : land_on_cue(stream, index, KMKVD_ERR_CANNOT);
}

// Shared frame of both public seeks. Without a target, the next and previous modes start from the
// end of the last frame. `landed` is written only when the move did not fail, from the seek_time
// that the move left behind.
int run_seek(int (*move)(Stream&, kpix_time, unsigned), Stream* stream, const kpix_time* target,
             kpix_time* landed, unsigned mode) {
  if (const int refused = check_stream(stream)) return refused;
  if (!target && (mode == KPIX_SEEK_AT_OR_BEFORE || mode == KPIX_SEEK_NEAREST)) return KMKVD_ERR_ARG;
  stream->reading = {};
  const int result = move(*stream, target ? *target : stream->frame_end, mode);
  if (result >= 0) set_optional(landed, stream->reading.seek_time);
  return result;
}

}  // namespace
}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

int kmkvds_seek(kmkvds_handle* stream, const kpix_time* target, kpix_time* landed, unsigned mode) {
  return run_seek(seek, stream, target, landed, mode);
}

int kmkvds_seek_crawl(kmkvds_handle* stream, const kpix_time* target, kpix_time* landed, unsigned mode) {
  const auto move = [](Stream& moved, kpix_time time, unsigned how) {
    // Every mode but KPIX_SEEK_NEXT crawls alike.
    return crawl(moved, time, how == KPIX_SEEK_NEXT);
  };
  return run_seek(move, stream, target, landed, mode);
}

int kmkvds_get_idx_table(kmkvds_handle* stream, kpix_idx_entry* buf, int room, int* size, int* count) {
  if (const int refused = check_stream(stream)) return refused;
  if (stream->demuxer.cues.empty() || !stream->is_video() || !prepare_cues(*stream) ||
      stream->uses_all_cues) {
    return KMKVD_ERR_CANNOT;
  }
  static_assert(sizeof(kpix_idx_entry) == sizeof(kmkvd_cue_entry));
  const int needed = stream->cues.isize() * static_cast<int>(sizeof(kpix_idx_entry));
  // Both are told before `buf` and `room` are looked at, so a caller can ask with a NULL `buf`,
  // allocate, and call again.
  set_optional(size, needed);
  set_optional(count, stream->cues.isize());
  if (!buf) return KPIX_PARSER_OK;
  if (room < needed) return KMKVD_ERR_ROOM;
  for (const kmkvd_cue_entry& cue : stream->cues) *buf++ = {.time = stream->demuxer.time(cue)};
  return KPIX_PARSER_OK;
}
