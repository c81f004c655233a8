// A view of what lies ahead of a FileReader, for searches that look further than its block.
#pragma once

#include "common/file_reader.hpp"

namespace kpix {

class LookAhead {
 public:
  explicit LookAhead(FileReader& file) : file_(file) {}

  // How far view() sees; 0 until this has succeeded. False when memory runs out.
  [[nodiscard]] bool set_reach(size_t reach);

  // The bytes from the reader's position on, fewer than the reach only at the end of the file. Valid until
  // the next call. The reader does not move.
  Bytes view() {
    const uint64_t offset = static_cast<uint64_t>(file_.position()) - static_cast<uint64_t>(start_);
    if (offset >= size_) return refill({});
    const Bytes kept(bytes_.data() + offset, bytes_.data() + size_);
    if (kept.size() >= reach_) return kept.first(reach_);
    return size_ < bytes_.size() ? kept : refill(kept);
  }

 private:
  Bytes refill(Bytes kept);

  FileReader& file_;
  Array<uint8_t> bytes_;
  size_t reach_ = 0;
  int64_t start_ = 0;
  size_t size_ = 0;
};

}  // namespace kpix
