/*
 * Reads table entries through one window that is refilled on demand, and offers the same to C
 * callers as a handle. The kmp4fd_tbl functions keep a position in the handle: init opens the
 * file, seek sets the position, next copies an entry out and moves on, deinit frees it all.
 */
#include "parsers/mp4/table_reader.hpp"

#include "common/handle.hpp"
#include "parsers/mp4/kmp4fd_tools.h"

namespace kpix::mp4 {

// Windows lie on a fixed grid, so that walking backwards costs no more than walking forwards.
bool TableReader::load(uint32_t index) {
  // Comes before the division, so an empty table may have an entry size of 0.
  if (index >= table_.count) return false;
  const uint32_t capacity = kWindowSize / table_.entry_size;
  // If 100 entries fit, index 250 loads entries 200 to 299.
  first_ = index - index % capacity;
  const size_t bytes = std::min(capacity, table_.count - first_) * table_.entry_size;
  file_.seek(saturating_add(table_.offset, int64_t{first_} * table_.entry_size));
  // Rounds down to whole entries, so a file that ends early never yields half of one.
  loaded_ = static_cast<uint32_t>(file_.read_up_to(window_, bytes) / table_.entry_size);
  return index - first_ < loaded_;
}

std::optional<uint64_t> TableReader::number(uint32_t index) {
  const uint8_t* bytes = entry(index);
  if (!bytes) return {};
  return table_.entry_size == sizeof(uint64_t) ? load_be<uint64_t>(bytes) : load_be<uint32_t>(bytes);
}

namespace {

// reader keeps a reference to file, so file is declared first and the object must stay where it
// was created.
struct OpenTable : Handle<fourcc_be("MP4T")> {
  OpenTable(const kcmn_fal_ops& table_ops, const kmp4fd_tbl_desc& table)
      : ops(table_ops), desc(table), reader(file, {table.count, uint32_t(table.entry_size), table.offset}) {}

  kcmn_fal_ops ops;
  kmp4fd_tbl_desc desc;
  FileReader file;
  TableReader reader;
  uint32_t next = 0;
};

OpenTable* table_of(kmp4fd_tbl* table) { return table ? handle_cast<OpenTable>(table->state) : nullptr; }

}  // namespace
}  // namespace kpix::mp4

using namespace kpix;
using namespace kpix::mp4;

int kmp4fd_tbl_init(kmp4fd_tbl* table, const kcmn_fal_ops* ops, const kmp4fd_tbl_desc* desc) {
  if (!table) return KMP4FD_ERR_FAIL;
  *table = {};
  // An entry larger than the window would make the capacity in load 0, and the modulo there would
  // divide by it.
  if (!ops || !desc || desc->entry_size < 1 || desc->entry_size > int{TableReader::kWindowSize}) {
    return KMP4FD_ERR_FAIL;
  }
  auto open = make_owner<OpenTable>(*ops, *desc);
  // Reading the first entry makes an unreadable table fail here and not at the first use.
  if (!open || !open->file.open(open->ops) || (desc->count > 0 && !open->reader.entry(0))) {
    return KMP4FD_ERR_FAIL;
  }
  table->state = open.release();
  return KPIX_PARSER_OK;
}

int kmp4fd_tbl_seek(kmp4fd_tbl* table, uint32_t index) {
  OpenTable* open = table_of(table);
  if (!open || index >= open->desc.count) return KMP4FD_ERR_FAIL;
  open->next = index;
  return KPIX_PARSER_OK;
}

int kmp4fd_tbl_next(kmp4fd_tbl* table, void* entry, uint32_t index) {
  OpenTable* open = table_of(table);
  if (!open || !entry) return KMP4FD_ERR_FAIL;
  if (index >= open->desc.count) return KPIX_PARSER_END;
  const uint8_t* bytes = open->reader.entry(open->next);
  if (!bytes) return KMP4FD_ERR_FAIL;
  // Moves on only after a successful read, so a failed one can be repeated.
  ++open->next;
  copy_bytes(entry, bytes_of(bytes, open->desc.entry_size));
  // Converts the caller's copy; the window keeps the bytes as they are in the file.
  if (open->desc.convert) open->desc.convert(entry);
  return KPIX_PARSER_OK;
}

void kmp4fd_tbl_deinit(kmp4fd_tbl* table) {
  // state is cleared as it is handed over, so a second call does not free the same handle again.
  if (table) delete_handle<OpenTable>(std::exchange(table->state, nullptr));
}
