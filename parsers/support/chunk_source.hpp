// What the audio parsers share whose files begin with a signature and say where their sound lies.
#pragma once

#include "parsers/support/audio_parser.hpp"

namespace kpix {

// Both DSD formats: the largest stream that is accepted, and the bytes of one channel that stand together.
inline constexpr uint32_t kMaxDsdChannels = 2;
inline constexpr uint32_t kMaxDsdSampleRate = 11289600;
inline constexpr int kDsdBlockSize = 4096;

struct ChunkSource : AudioSource {
  // An empty file is left to the test of the signature.
  int open(const kcmn_fal_ops* table, int mode) { return std::min(AudioSource::open(table, mode), 0); }

  // A chunk id with its capitals lowered, to compare with fourcc_le().
  uint32_t lowered_id();
  // Chunks of odd size are padded with a zero, which no id begins with. Whether there was one.
  bool pass_pad_byte();

  // The sound data is the next `size` bytes, which the file need not hold.
  void mark_data(uint64_t size);
  // Moves to a byte of the sound data, at the earliest its first.
  void seek_data(int64_t offset) { file.seek(saturating_add(data_start, std::max<int64_t>(offset, 0))); }
  int64_t data_left() const { return std::max<int64_t>(data_end - std::max(file.position(), data_start), 0); }
  // Up to `count` bytes, none from behind the sound data. Gives their number.
  int read_data(void* to, int count);

  int64_t data_start = 0;
  int64_t data_end = 0;
};

// The get_info operation of a parser whose record is complete after create.
template <class Parser, class Info>
int copy_info(const Parser* handle, Info* info, int bad_handle) {
  if (!handle_cast<Parser>(handle) || !info) return bad_handle;
  *info = handle->info;
  return KPIX_PARSER_OK;
}

// Runs a step of create for a caller, who may have left the reader in any state.
template <class Parser, class... Args>
int run_step(Parser* handle, int bad_handle, int (*step)(Parser&, Args...), Args... args) {
  if (!handle_cast<Parser>(handle)) return bad_handle;
  handle->file.clear_error();
  return step(*handle, args...);
}

}  // namespace kpix
