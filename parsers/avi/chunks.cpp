/*
 * Finds frame chunks in an AVI file and recognises them by id. find_first_frame() walks from chunk
 * to chunk by their sizes, and if that meets no frame it scans from the same start byte by byte.
 * Both ways rest on is_frame_id(), so a change to the ids it accepts affects them alike. The
 * functions at the end offer the id checks and lookups with plain C types.
 */
#include "parsers/avi/chunks.hpp"

#include "platform/log.hpp"

namespace kpix::avi {
namespace {

// Digits of 0 leave the low 16 bits clear, so an id matches once its own digits are subtracted.
constexpr uint32_t kavi_tbl_frame_ids[] = {frame_id(0, "dc"), frame_id(0, "wb"), frame_id(0, "db"),
                                           frame_id(0, "dd"), frame_id(0, "sb"), frame_id(0, "st"),
                                           frame_id(0, "ch"), frame_id(0, "pc")};

// Accepts "00" to "09". The first character is the low byte, as ids are little-endian.
bool is_low_stream_number(uint32_t digits) {
  return (digits & 0xFF) == '0' && digits >> 8 >= '0' && digits >> 8 <= '9';
}

std::optional<Chunk> walk_to_first_frame(FileReader& file, int64_t position, int64_t end) {
  constexpr int kMaxChunks = 500;
  for (int count = 0; count < kMaxChunks; ++count) {
    if (position >= end) {
      log_line(Log::kDebug, kDemuxerLogTag, "EOS, no more frames");
      break;
    }
    const auto chunk = read_chunk(file, position);
    if (!chunk) {
      log_line(Log::kError, kDemuxerLogTag, "fread failed");
      break;
    }
    if (is_frame_id(chunk->id)) return chunk;
    position = chunk->padded_end();
    // A "rec " list is entered, by going on right behind its type, because frames may lie inside;
    // other lists are skipped whole.
    if (chunk->id == kList) {
      if (file.le32() == fourcc_le("rec ")) position = file.position();
    } else if (chunk->size == 0 || chunk->size > INT32_MAX || chunk->payload() + chunk->size > end) {
      log_line(Log::kDebug, kDemuxerLogTag, "warning! frame sz invalid: %d", static_cast<int>(chunk->size));
      // Such a size cannot be used to find the next chunk, so only the 8 header bytes are skipped.
      position = chunk->payload();
    }
  }
  return {};
}

}  // namespace

std::optional<Chunk> read_chunk(FileReader& file, int64_t position) {
  kavid_chunk header;
  file.seek(position);
  if (!file.read(&header, sizeof header)) return {};
  return Chunk{position, header.id, header.size};
}

// Index chunks carry the digits last, as in "ix03", and frames carry them first. "01wb" passes,
// but "10dc" does not, as its first digit is not 0.
bool is_frame_id(uint32_t id) {
  if (digits_of(id) == digits_of(fourcc_le("ix00"))) return is_low_stream_number(id >> 16);
  return is_low_stream_number(digits_of(id)) &&
         kavid_array_find(id - digits_of(id), kavi_tbl_frame_ids, std::ssize(kavi_tbl_frame_ids)) >= 0;
}

std::optional<int64_t> search_frame_id(FileReader& file, int64_t from, int reach, const char* log_tag) {
  // Moves by single bytes because the size that led here may be wrong, so the next id can start at
  // any offset, odd ones included.
  for (int64_t position = from; position - from < reach; ++position) {
    file.seek(position);
    const Bytes id = file.peek(sizeof(uint32_t));
    if (id.size() < sizeof(uint32_t)) return {};
    if (is_frame_id(load_le<uint32_t>(id.data()))) return position;
  }
  log_line(Log::kError, log_tag, "%s of garbage data, stop search", reach > kNearReach ? "256k" : "10Mb");
  return {};
}

std::optional<Chunk> find_first_frame(FileReader& file, int64_t from, int64_t end) {
  if (const auto chunk = walk_to_first_frame(file, from, end)) return chunk;
  const auto position = search_frame_id(file, from, kNearReach, kDemuxerLogTag);
  return position ? read_chunk(file, *position) : std::nullopt;
}

}  // namespace kpix::avi

using namespace kpix::avi;

int kavi_is_known_fourcc(uint32_t id) { return is_frame_id(id); }

int kavid_fcc_belongs_to_strm(uint32_t id, const kavid_strm_ids* ids) { return belongs_to(id, *ids); }

// `digits` holds two characters, not a number: stream 1 is "01", which is 0x3130.
void kavid_fcc_vid_from_drm(kavid_strm_ids* ids, uint16_t digits) {
  *ids = {{frame_id(digits, "db"), frame_id(digits, "dc")}, 2};
}

int kavid_array_find(uint32_t key, const uint32_t* array, int count) {
  for (int i = 0; i < count; ++i) {
    if (array[i] == key) return i;
  }
  return -1;
}

// The ranges exclude their end: with 100 to 200 followed by 200 to 300, position 200 gives the
// second. The result is an entry of the caller's own list, or NULL if none contains the position.
const kavid_movi* kavid_find_movi(int64_t pos, const kavid_movi* list) {
  while (list && (pos < list->start || pos >= list->end)) list = list->next;
  return list;
}
