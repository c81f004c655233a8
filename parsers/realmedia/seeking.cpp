/*
 * Turns a seek into a row of the stream's index, moves the packet reader to that row's position
 * and drops what had been read ahead. The rows are loaded on first use and kept in Reading, whose
 * `row` is the starting point for steps without a target. Without an index, a seek can still
 * rewind, or scan a video stream forward for a key frame.
 */
#include "parsers/realmedia/demuxer.hpp"

namespace kpix::realmedia {
namespace {

// For use after the packet reader has moved, which empties its payload. A half-gathered video
// frame needs no call here, as VideoFrames::next drops it itself.
void restart(Reading& reading) {
  reading.audio.restart();
  reading.ready.reset();
}

int need_rows(krmfds_handle& stream) {
  Reading& reading = *stream.reading;
  // A failed load leaves the rows empty, so the next call tries again.
  if (!reading.rows.empty()) return KPIX_PARSER_OK;
  return load_index(stream.container->header, stream.number, reading.packets.file, reading.rows);
}

// The last row that is not after the target, else the first.
size_t row_at(std::span<const IndexRow> rows, kpix_time target) {
  // Needs at least one row, and rows in rising time. With rows at 1000, 2000 and 3000 ms, a target
  // of 2500 ms gives row 1, and one of 500 ms gives row 0, although that lies after it.
  if (rows[0].time_ms >= target / KPIX_TIME_PER_MS) return 0;
  size_t row = 0;
  while (row + 1 < rows.size() && rows[row + 1].time() <= target) ++row;
  return row;
}

std::optional<size_t> choose_row(const Reading& reading, const kpix_time* target, int mode) {
  const Array<IndexRow>& rows = reading.rows;
  const size_t row = target && mode != KPIX_SEEK_PREVIOUS ? row_at(rows, *target) : reading.row;
  const size_t next = std::min(row + 1, rows.size() - 1);
  if (mode == KPIX_SEEK_PREVIOUS) return row > 0 ? row - 1 : 0;
  if (mode == KPIX_SEEK_NEXT) return target && rows[row].time() >= *target ? row : next;
  if (!target) return {};
  if (mode == KPIX_SEEK_AT_OR_BEFORE) return row;
  if (mode != KPIX_SEEK_NEAREST) return {};
  // With key frames at 1000 and 3000 ms, a target of 2000 ms is a tie and goes to the earlier one.
  return std::abs(*target - rows[next].time()) < std::abs(*target - rows[row].time()) ? next : row;
}

// Leaves the key frame ready for the next read.
int scan_for_key_frame(krmfds_handle& stream, kpix_time* landed) {
  constexpr int kMaxFrames = 1024;
  std::optional<Frame>& ready = stream.reading->ready;
  for (int i = 0; i < kMaxFrames; ++i) {
    // Drops the key frame found by the last scan too, so that repeated calls move on.
    ready.reset();
    if (const int result = stream.prepare_frame(); result != KPIX_PARSER_OK) return result;
    if (ready->is_key) {
      set_optional(landed, ready->time_ms * KPIX_TIME_PER_MS);
      return KPIX_PARSER_OK;
    }
  }
  return KRMFD_ERR_FORMAT;
}

int list_rows(std::span<const IndexRow> rows, kpix_idx_entry* buf, int buf_bytes, int* bytes, int* count) {
  const uint64_t size = uint64_t{rows.size()} * sizeof(kpix_idx_entry);
  set_optional(bytes, saturate<int>(size));
  set_optional(count, static_cast<int>(rows.size()));
  if (!buf) return KPIX_PARSER_OK;
  // The sizes are already reported here, so a caller can retry with more room. A plain `<` would
  // turn a negative buf_bytes into a huge number.
  if (std::cmp_less(buf_bytes, size)) return KRMFD_ERR_MEMORY;
  for (const IndexRow& row : rows) *buf++ = {.time = row.time()};
  return KPIX_PARSER_OK;
}

}  // namespace

int load_index(const Header& header, int stream_number, FileReader& file, Array<IndexRow>& rows) {
  constexpr int kRowSize = 14;
  // Gathered apart, so a failure halfway leaves the caller's rows as they were.
  Array<IndexRow> loaded;
  file.clear_error();
  for (const IndexChunk& chunk : header.indexes) {
    if (chunk.stream_number != stream_number) continue;
    file.seek(chunk.first_row);
    for (uint32_t i = 0; i < chunk.row_count; ++i) {
      ByteReader fields = file.sub(kRowSize);
      if (!fields.ok()) return KRMFD_ERR_IO;
      // Only chunks that overlap can announce more rows than the file has room for.
      if (loaded.isize() > file.size() / kRowSize) return KRMFD_ERR_STATE;
      fields.skip(2);  // version
      if (!loaded.push_back({.time_ms = fields.be32(), .position = fields.be32()})) return KRMFD_ERR_MEMORY;
    }
  }
  rows = std::move(loaded);
  return rows.empty() ? int{KRMFD_ERR_FORMAT} : KPIX_PARSER_OK;
}

}  // namespace kpix::realmedia

using namespace kpix;
using namespace kpix::realmedia;

int krmfds_seek(krmfds_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  if (const int error = check_open(stream)) return error;
  Reading& reading = *stream->reading;
  if (target && *target <= 0) {
    reading.packets.rewind();
    reading.row = 0;
    restart(reading);
    set_optional(landed, 0);
    return KPIX_PARSER_OK;
  }
  if (!stream->container->has_index()) {
    const bool can_scan = mode == KPIX_SEEK_NEXT && !target && stream->kind == KRMFD_STREAM_VIDEO;
    return can_scan ? scan_for_key_frame(*stream, landed) : KRMFD_ERR_FORMAT;
  }
  if (const int error = need_rows(*stream)) return error;
  const std::optional<size_t> row = choose_row(reading, target, mode);
  if (!row) return KRMFD_ERR_FORMAT;
  // A seek refused before this point leaves the reading position alone.
  reading.row = *row;
  reading.packets.move_to(reading.rows[*row].position);
  restart(reading);
  set_optional(landed, reading.rows[*row].time());
  return KPIX_PARSER_OK;
}

int krmfds_get_idx_table(krmfds_handle* stream, kpix_idx_entry* buf, int buf_bytes, int* bytes, int* count) {
  if (const int error = check_open(stream)) return error;
  if (stream->kind != KRMFD_STREAM_VIDEO) return KRMFD_ERR_FORMAT;
  if (const int error = need_rows(*stream)) return error;
  return list_rows(stream->reading->rows, buf, buf_bytes, bytes, count);
}

int krmfd_get_idx_table(krmfd_handle* container, int index, kpix_idx_entry* buf, int buf_bytes, int* bytes,
                        int* count) {
  krmfds_handle* stream = stream_at(container, index);
  if (!stream) return KRMFD_ERR_HANDLE;
  if (stream->kind != KRMFD_STREAM_VIDEO || !container->has_index()) return KRMFD_ERR_FORMAT;
  // With a file and rows of its own, the table can be had without opening the stream, but each
  // call reads the index again.
  FileReader file;
  Array<IndexRow> rows;
  if (!file.open(container->ops)) return KRMFD_ERR_IO;
  if (const int error = load_index(container->header, stream->number, file, rows)) return error;
  return list_rows(rows, buf, buf_bytes, bytes, count);
}
