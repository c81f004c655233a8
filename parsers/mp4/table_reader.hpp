// Tables that stay in the file and are seen through a window.
#pragma once

#include <optional>

#include "common/file_reader.hpp"

namespace kpix::mp4 {

struct TableLocation {
  uint32_t count = 0;
  uint32_t entry_size = 0;
  int64_t offset = 0;  // of the first entry; 0 when there is no such table
};

class TableReader {
 public:
  static constexpr size_t kWindowSize = FileReader::kBlockSize;

  TableReader(FileReader& file, TableLocation table) : file_(file), table_(table) {}

  uint32_t count() const { return table_.count; }

  // The entry's bytes, valid until the next call; null past the table or when the file does not yield them.
  const uint8_t* entry(uint32_t index) {
    if (index - first_ >= loaded_ && !load(index)) return nullptr;
    return window_ + (index - first_) * table_.entry_size;
  }

  // An entry that is a single number of 4 or 8 bytes.
  std::optional<uint64_t> number(uint32_t index);

  // In a sorted table, the first index whose entry `is_before` is false for.
  template <class Predicate>
  std::optional<uint32_t> partition_point(Predicate is_before) {
    uint32_t low = 0;
    for (uint32_t high = count(); low < high;) {
      const uint32_t middle = low + (high - low) / 2;
      const uint8_t* bytes = entry(middle);
      if (!bytes) return {};
      if (is_before(bytes)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

 private:
  bool load(uint32_t index);

  FileReader& file_;
  TableLocation table_;
  uint32_t first_ = 0;
  uint32_t loaded_ = 0;
  uint8_t window_[kWindowSize];
};

}  // namespace kpix::mp4
