// Reading and seeking the frames through the seek table.
#include <optional>

#include "parsers/ape/parser.hpp"

using namespace kpix;

namespace {

// The coded sound is one run of 32-bit words from the first frame on, and frames begin anywhere in a word.
constexpr uint32_t kWordMask = 3;
constexpr int kHeadSize = sizeof(kapefd_frame_head);

// The table must not be empty. Both callers first compare a frame number with its size, which
// rules that out. The sum is made in 64 bits, as a 32-bit one could wrap.
int64_t frames_end(const kapefd_handle& parser) {
  return int64_t{parser.seek_table[0]} + parser.info.frame_data_bytes;
}

// Where the word ends that holds the next frame's last byte; the last frame ends with the data.
std::optional<int64_t> frame_end(const kapefd_handle& parser) {
  if (parser.frame + 1 == parser.info.total_frames) return frames_end(parser);
  if (parser.frame + 1 >= parser.seek_table.size()) return std::nullopt;
  const uint32_t following = parser.seek_table[parser.frame + 1];
  // Rounds up to a whole word, counted from the first frame and not from the start of the file.
  // With the first frame at 100 and the following one at 205, it adds 3 and gives 208, which is 27
  // words on.
  return int64_t{following} + ((parser.seek_table[0] - following) & kWordMask);
}

kpix_time time_of_block(const kapefd_info& info, uint64_t block) {
  return mul_div(block, KPIX_TIME_PER_SECOND, info.sample_rate);
}

}  // namespace

int kapefd_get_frm(kapefd_handle* handle, void* buffer, int, int* len, kpix_time* start, kpix_time* end) {
  if (!handle_cast<kapefd_handle>(handle) || !buffer) return KAPEFD_ERR_HANDLE;
  kapefd_handle& parser = *handle;
  const kapefd_info& info = parser.info;
  const Array<uint32_t>& table = parser.seek_table;
  set_optional(len, 0);
  if (parser.frame >= std::min<size_t>(info.total_frames, table.size())) return KPIX_PARSER_END;
  // Before the first frame the reader may stand anywhere, so it is moved to the sound before its
  // position is compared with the end.
  if (parser.frame == 0) parser.file.seek(table[0]);
  if (parser.file.position() >= frames_end(parser)) return KPIX_PARSER_END;

  // A frame is handed out from the start of the word it begins in, and the head says how many
  // bytes to pass over. With the first frame at 100, one at 205 is read from 204 with `skip_bytes`
  // 1. The block offset left by a seek is given out once and then cleared.
  const kapefd_frame_head head = {
      .frame = static_cast<uint16_t>(parser.frame),
      .skip_bytes = static_cast<uint16_t>((table[parser.frame] - table[0]) & kWordMask),
      .block_offset = std::exchange(parser.block_offset, 0)};
  const int64_t from = int64_t{table[parser.frame]} - head.skip_bytes;
  // An unknown end is turned into a size of -1, so one test catches it along with a table that
  // runs backwards. The upper limit keeps the head plus the frame within an int.
  const int64_t size = frame_end(parser).value_or(from - 1) - from;
  if (size < 0 || size > INT_MAX - kHeadSize) return KAPEFD_ERR_FRAME;

  store_le<kapefd_frame_head>(buffer, head);
  parser.file.seek(from);
  const auto got = static_cast<int>(
      parser.file.read_up_to(static_cast<uint8_t*>(buffer) + kHeadSize, static_cast<size_t>(size)));
  // After a short read the length counts just the bytes that came, without the head. The frame
  // number stays, so the next call does not move on to a later frame.
  set_optional(len, got < size ? got : kHeadSize + got);
  if (got < size) return KAPEFD_ERR_FRAME;

  const uint64_t first_block = uint64_t{info.blocks_per_frame} * parser.frame;
  const bool last = ++parser.frame == info.total_frames;
  // `block_offset` counts bytes of decoded sound, so it is divided by the block size to get
  // blocks. The last frame may hold fewer blocks than the others, so its end comes from the total.
  set_optional(start, time_of_block(info, first_block + mul_div(head.block_offset, 1, info.block_align)));
  set_optional(end, time_of_block(info, last ? info.total_blocks : first_block + info.blocks_per_frame));
  return KPIX_PARSER_OK;
}

int kapefd_seek(kapefd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle_cast<kapefd_handle>(handle) || !target) return KAPEFD_ERR_HANDLE;
  kapefd_handle& parser = *handle;
  const kapefd_info& info = parser.info;
  if (info.blocks_per_frame == 0) return KAPEFD_ERR_FILE;
  // The target becomes a block by its share of the duration, then a frame and a rest. With 73,728
  // blocks a frame and 4 bytes a block, block 74,000 is frame 1 with 272 blocks to pass, an offset
  // of 1088 bytes.
  const uint64_t block = mul_div(info.total_blocks, *target, info.duration);
  // Saturating makes a target far beyond the end fail the next test instead of wrapping round to a
  // valid frame.
  const auto frame = saturate<uint32_t>(block / info.blocks_per_frame);
  if (frame >= std::min<size_t>(info.total_frames, parser.seek_table.size())) return KAPEFD_ERR_FILE;
  const uint32_t position = parser.seek_table[frame];
  if (position < parser.seek_table[0] || position > frames_end(parser)) return KAPEFD_ERR_FILE;

  // Nothing in the handle changes before this point, so a refused seek leaves reading where it
  // was.
  parser.file.seek(position);
  parser.frame = frame;
  parser.block_offset = info.block_align * static_cast<uint32_t>(block % info.blocks_per_frame);
  // This is the time of the block itself, not of the frame's start; `block_offset` makes up the
  // difference.
  set_optional(landed, time_of_block(info, block));
  return KPIX_PARSER_OK;
}
