// An allocator that remembers its blocks, for hunting leaks.
#include "common/memory.hpp"
#include "parsers/flv/kflvd_tools.h"
#include "platform/log.hpp"

using namespace kpix;

namespace {

// A null block marks a free row, so row_of(nullptr) finds room for a new one.
struct Row {
  void* block;
  int size;
  const char* file;
  const char* function;
  int line;
  uint32_t serial;
};

struct Statistics {
  int users;
  uint32_t allocations;
  int64_t live_bytes;
  Row rows[512];
} statistics;

Row* row_of(const void* block) {
  Row* row = std::ranges::find(statistics.rows, block, &Row::block);
  return row == std::end(statistics.rows) ? nullptr : row;
}

}  // namespace

// Only the first user clears the table; later ones share it and must each call
// kflv_memstat_deinit().
void kflv_memstat_init() {
  if (statistics.users == 0) std::memset(&statistics, 0, sizeof statistics);
  ++statistics.users;
}

// The last user frees every block still in the table, so no recorded block may be used after that.
void kflv_memstat_deinit() {
  if (statistics.users == 0 || --statistics.users > 0) return;
  for (const Row& row : statistics.rows) kflv_mfree_ext(row.block);
}

void* kflv_malloc_ext(int size, const char* file, const char* function, int line) {
  Array<uint8_t> block;
  // A size of 0 still reserves one byte.
  if (size < 0 || !block.reserve(std::max(size, 1))) return nullptr;
  // With all 512 rows taken the block is handed out unrecorded, and the final cleanup will not
  // free it.
  if (Row* row = row_of(nullptr)) {
    *row = {block.data(), size, file, function, line, statistics.allocations++};
    statistics.live_bytes += size;
  } else {
    log_line(Log::kError, "kflv_port", "\t mem alloc: ERROR: not enough space in mem stat table!");
  }
  return block.release();
}

void kflv_mfree_ext(void* block) {
  if (!block) return;
  if (Row* row = row_of(block)) statistics.live_bytes -= std::exchange(*row, {}).size;
  Array<uint8_t>::adopt(static_cast<uint8_t*>(block), 0);
}
