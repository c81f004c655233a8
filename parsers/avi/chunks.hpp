// RIFF chunks: their ids, the walk over them, and tables of fixed-size records inside them.
#pragma once

#include <optional>

#include "common/file_reader.hpp"
#include "parsers/avi/kavid_tools.h"

namespace kpix::avi {

inline constexpr char kDemuxerLogTag[] = "kavid";

inline constexpr int kChunkHeaderSize = 8;
inline constexpr int kListTypeSize = 4;
inline constexpr uint32_t kList = fourcc_le("LIST");
inline constexpr uint32_t kIdx1 = fourcc_le("idx1");

struct Chunk {
  int64_t payload() const { return position + kChunkHeaderSize; }
  int64_t padded_end() const { return payload() + round_up<int64_t>(size, 2); }

  int64_t position = 0;  // of the header
  uint32_t id = 0;
  uint32_t size = 0;
};

// Leaves the file at the payload.
std::optional<Chunk> read_chunk(FileReader& file, int64_t position);

// A frame chunk's id is its stream's number in two digits, then two letters.
constexpr uint32_t digits_of(uint32_t id) { return id & 0xFFFF; }
constexpr uint32_t frame_id(uint32_t digits, const char (&letters)[3]) {
  return digits | static_cast<uint32_t>(letters[0] << 16 | letters[1] << 24);
}

bool is_frame_id(uint32_t id);

inline bool belongs_to(uint32_t id, const kavid_strm_ids& ids) {
  for (int i = 0; i < ids.count && i < std::ssize(ids.id); ++i) {
    if (ids.id[i] == id) return true;
  }
  return false;
}

// How far damage is searched for the next frame chunk.
inline constexpr int kNearReach = 32768;
inline constexpr int kFarReach = 262144;

// The position of the next frame chunk id, looked for byte by byte.
std::optional<int64_t> search_frame_id(FileReader& file, int64_t from, int reach, const char* log_tag);
std::optional<Chunk> find_first_frame(FileReader& file, int64_t from, int64_t end);

inline constexpr int kWalkOn = 0;
inline constexpr int kWalkDone = 1;

// Calls visit(header) with the file at each chunk's data, and goes on from where that leaves it. A list goes
// by its type, so that entering one takes no more than staying put.
template <class Visit>
int walk_chunks(FileReader& file, Visit visit) {
  while (const auto chunk = read_chunk(file, file.position())) {
    kavid_chunk header = {chunk->id, chunk->size};
    if (header.id == kList) {
      if (file.read_up_to(&header.id, kListTypeSize) != kListTypeSize) return KAVID_ERR_FAIL;
      // The size 0 of a recording that was never closed wraps round, and so takes the rest of the file.
      header.size -= kListTypeSize;
    }
    header.size = round_up(std::min(header.size, UINT32_MAX - 1), 2);
    if (const int result = visit(header); result != kWalkOn) return result;
  }
  return kWalkDone;
}

inline constexpr int kRecordBufferSize = 32768;

// A table in the file, of which a stretch is kept in memory.
template <class Record>
class Records {
 public:
  void select(int64_t position, uint32_t count) {
    position_ = position;
    count_ = count;
    kept_.clear();
  }

  uint32_t count() const { return count_; }
  // Why the last load failed: a kavid_result.
  int error() const { return error_; }

  // Record n and some that follow it, valid until the next call. Empty beyond the end and on failure.
  std::span<const Record> from(FileReader& file, uint32_t n) {
    if (n >= count_) return {};
    if (n < first_ || n - first_ >= kept_.size()) {
      first_ = n;
      file.seek(position_ + int64_t{n} * int{sizeof(Record)});
      const uint32_t wanted = std::min<uint32_t>(count_ - n, kRecordBufferSize / sizeof(Record));
      const bool has_room = kept_.resize_for_overwrite(wanted);
      if (!has_room || !file.read(kept_.data(), wanted * sizeof(Record))) {
        error_ = has_room ? KAVID_ERR_READ : KAVID_ERR_MEMORY;
        kept_.clear();
        return {};
      }
    }
    return std::span<const Record>(kept_).subspan(n - first_);
  }

  std::optional<Record> at(FileReader& file, uint32_t n) {
    const auto records = from(file, n);
    return records.empty() ? std::nullopt : std::optional(records[0]);
  }

 private:
  int64_t position_ = 0;
  uint32_t count_ = 0;
  uint32_t first_ = 0;
  int error_ = KPIX_PARSER_OK;
  Array<Record> kept_;
};

}  // namespace kpix::avi
