// Seeking by the index.
#include "parsers/asf/stream.hpp"
#include "platform/log.hpp"

namespace kpix::asf {
namespace {

constexpr int kMaxRowsTried = 20;

// A row names the key frame before its time, which the row of the next whole second may come closer to.
kpix_time next_whole_second(kpix_time time) {
  // 2.3 s becomes 3 s, while 3 s stays as it is.
  return saturating_add(time, time > 0 ? KPIX_TIME_PER_SECOND - 1 : 0) / KPIX_TIME_PER_SECOND *
         KPIX_TIME_PER_SECOND;
}

}  // namespace

// Picks the method by mode and by whether there are rows to go by. A file that is a single audio
// stream is treated as having none: its packet is estimated from the time instead.
int Stream::seek(const kpix_time* target, kpix_time& landed, int mode) {
  const bool has_rows = header_.index.rows() > 0 && !header_.is_single_audio();
  switch (mode) {
    case KPIX_SEEK_NEXT:
      if (has_rows) return seek_next_row(target, landed);
      return target ? crawl_forward(*target, landed) : KWMFD_ERR_ARGUMENT;
    case KPIX_SEEK_PREVIOUS: return has_rows ? seek_previous_row(landed) : KWMFD_ERR_NO_KEY;
    case KPIX_SEEK_AT_OR_BEFORE:
    case KPIX_SEEK_NEAREST: break;
    default:
      log_line(Log::kWarning, kLogTag, "unsupported seek mode %d", mode);
      log_line(Log::kWarning, kLogTag, "seeking failed");
      return KWMFD_ERR_STATE;
  }
  if (!target) return KWMFD_ERR_ARGUMENT;
  const kpix_time time = *target;
  if (time == 0 || time > header_.duration()) return rewind(landed);
  if (header_.is_single_audio()) {
    return find_key_frame(header_.packet_position(header_.estimate_packet(time)), landed);
  }
  if (!has_rows) return crawl_back(time, landed);
  // Rounding up may pick a row whose key frame is later than the target; the two row searches
  // below step back from it.
  const int row = header_.index.row_at(track_.kind == KWMFD_STREAM_VIDEO ? next_whole_second(time) : time);
  if (row < 0) return KWMFD_ERR_STATE;
  return mode == KPIX_SEEK_NEAREST ? seek_nearest_row(row, time, landed)
                                   : seek_row_at_or_before(row, time, landed);
}

// Loads the first packet only to learn its send time, then moves there again so that reading
// starts with that packet. A send time within the preroll counts as 0, and so does a packet that
// cannot be loaded.
int Stream::rewind(kpix_time& landed) {
  move_to(header_.first_packet);
  row_ = 0;
  const kpix_time sent = load_packet() == KPIX_PARSER_OK ? packet_.send_time_ms() * KPIX_TIME_PER_MS : 0;
  landed = sent > header_.preroll ? sent : 0;
  move_to(header_.first_packet);
  return KPIX_PARSER_OK;
}

int Stream::find_key_frame(int64_t position, kpix_time& landed) {
  move_to(position);
  return find_key_frame(landed);
}

// The frame last read is consumed again first, or the search would find that same frame if it is a
// key frame. Its remaining pieces have an offset other than 0 and so do not match.
int Stream::step(kpix_time& landed) {
  if (!last_frame_) return find_key_frame(header_.first_packet, landed);
  if (const int result = go_to(*last_frame_); result != KPIX_PARSER_OK) return result;
  consume_piece();
  return find_key_frame(landed);
}

// Leaves the key frame's first piece unconsumed, so the next read begins with it. `landed` is
// written only on success.
int Stream::find_key_frame(kpix_time& landed) {
  for (;; consume_piece()) {
    if (const int result = find_piece(); result != KPIX_PARSER_OK) return result;
    if (piece_is_key()) break;
  }
  landed = piece_time();
  return KPIX_PARSER_OK;
}

// Records the row even if the search fails; seeks to the next or previous row without a target
// count from it.
int Stream::try_row(int row, kpix_time& landed) {
  row_ = row;
  return find_key_frame(header_.packet_position(header_.index.packet(row)), landed);
}

int Stream::seek_next_row(const kpix_time* target, kpix_time& landed) {
  const KeyIndex& index = header_.index;
  // The target may be `landed` itself.
  const kpix_time after = target ? *target : -1;
  // Without a target the current row is the start, and -1 as the time lets any key frame from 0 on
  // pass.
  const int from = target ? index.row_at(after) : row_;
  if (from < 0) return try_row(0, landed);
  int64_t searched = -1;
  // Rows may share a packet. If rows 4 and 5 both name packet 120 and row 6 names 180, a seek from
  // row 4 tries row 6 next. Rows at or before the packet where the last search ended are passed
  // over too, as they would only find the same frames again.
  for (int row = from + 1; row < index.rows(); ++row) {
    if (index.packet(row) == index.packet(from) || header_.packet_position(index.packet(row)) <= searched) {
      continue;
    }
    kpix_time found = 0;
    if (const int result = try_row(row, found); result != KPIX_PARSER_OK) return result;
    if (found > after) {
      landed = found;
      return KPIX_PARSER_OK;
    }
    searched = packet_position_;
  }
  // The last rows may lie before the last key frames that a target is measured against.
  if (!target) return KPIX_PARSER_END;
  // If a row was tried, the stream already stands at the last key frame found and the search goes
  // on from there.
  if (searched < 0) move_to(header_.packet_position(index.packet(from)));
  return find_key_frame_after(after, landed);
}

// Rows that name the current row's packet are skipped, as they would land on the same key frame.
// If no other is left, the stream does not move.
int Stream::seek_previous_row(kpix_time& landed) {
  for (int row = row_ - 1; row >= 0; --row) {
    if (header_.index.packet(row) != header_.index.packet(row_)) return try_row(row, landed);
  }
  return KPIX_PARSER_END;
}

// Steps back a row while the key frame found is later than the target. Row 0 is accepted even
// then, as nothing earlier is indexed.
int Stream::seek_row_at_or_before(int row, kpix_time target, kpix_time& landed) {
  for (int tries = 0; tries < kMaxRowsTried; ++tries, --row) {
    const int result = try_row(row, landed);
    if (result != KPIX_PARSER_OK || landed <= target || row == 0) return result;
  }
  return KWMFD_ERR_NO_KEY;
}

// Walks forward while the key frames are before the target and backward otherwise, keeping the
// latest find on each side. For a target of 5.0 s with finds at 4.2 s and 5.6 s the later one
// wins, 0.6 s against 0.8 s; a tie goes to the earlier.
int Stream::seek_nearest_row(int row, kpix_time target, kpix_time& landed) {
  struct Candidate {
    int row;
    kpix_time time;
  };
  std::optional<Candidate> earlier, later;
  for (int tries = 0; tries < kMaxRowsTried && row >= 0 && row < header_.index.rows(); ++tries) {
    kpix_time found = 0;
    const int result = try_row(row, found);
    if (result < 0 && !earlier && !later) return result;
    if (result == KPIX_PARSER_OK) (found <= target ? earlier : later) = Candidate{row, found};
    const bool go_on = result == KPIX_PARSER_OK && found < target;
    // An earlier find is enough once there is a later one too, the target was hit exactly or the
    // last try failed.
    if (earlier && (later || !go_on)) break;
    row += go_on ? 1 : -1;
  }
  if (!earlier && !later) return KWMFD_ERR_NO_KEY;
  const bool take_earlier = earlier && (!later || target - earlier->time <= later->time - target);
  // The row tried last need not be the chosen one, so the stream is moved again.
  return try_row(take_earlier ? earlier->row : later->row, landed);
}

}  // namespace kpix::asf
