#include "parsers/support/chunk_source.hpp"

namespace kpix {

uint32_t ChunkSource::lowered_id() {
  uint8_t id[4];
  file.read(id, sizeof id);
  for (uint8_t& letter : id) {
    if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  }
  return load_le<uint32_t>(id);
}

bool ChunkSource::pass_pad_byte() {
  const bool padded = has_text(file.peek(1), "\0");
  file.skip(padded);
  return padded;
}

void ChunkSource::mark_data(uint64_t size) {
  data_start = file.position();
  data_end = saturating_add(data_start, saturate<int64_t>(size));
}

int ChunkSource::read_data(void* to, int count) {
  return static_cast<int>(
      file.read_up_to(to, static_cast<size_t>(std::clamp<int64_t>(count, 0, data_left()))));
}

}  // namespace kpix
