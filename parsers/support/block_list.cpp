/*
 * Keeps elements of one size in a chain of blocks, so adding never moves an element and pointers
 * to it last until the list is destroyed. Lookup takes two steps: a table with the first key of
 * each block picks the block, and a binary search finds the element in it. This needs elements
 * added in rising key order. Adding does not touch the table, so it must be built after the blocks
 * that it is to cover.
 */
#include "common/alias.hpp"
#include "common/handle.hpp"
#include "parsers/support/kblock_list.h"
#include "platform/log.hpp"

using namespace kpix;

// The element size is repeated in each block because the steps by cursor are given no list.
struct kpix_mblk_block {
  uint8_t* element(int index) { return elements + index * element_size; }

  kpix_mblk_block* next;
  kpix_mblk_block* previous;
  int32_t count;
  int32_t element_size;
  alignas(8) uint8_t elements[KPIX_MBLK_BYTES];
};

namespace {

constexpr int kFailed = -1;
constexpr int kTooSmall = -8;
constexpr int kFlvAlreadyBuilt = -3;
constexpr int kFlvNoMemory = -5;

int block_capacity(const kpix_mblk* list) {
  return list->element_size > 0 ? KPIX_MBLK_BYTES / list->element_size : 0;
}

void drop_table(kpix_mblk* list) {
  Array<kpix_mblk_row>::adopt(std::exchange(list->table, nullptr), std::exchange(list->table_rows, 0));
}

void* point_at(kpix_mblk_cursor* cursor, kpix_mblk_block* block, int index) {
  *cursor = {block, index, block ? block->element(index) : nullptr};
  return cursor->element;
}

void* point_at_last(kpix_mblk_cursor* cursor, kpix_mblk_block* block) {
  return point_at(cursor, block, block ? block->count - 1 : 0);
}

}  // namespace

// A positive answer from `compare` means that the key lies after the element. With 7 elements and
// a key equal to the last, the steps look at 3, 5 and 6. Of several equal elements, any may be
// returned.
void* kavid_bsearch(const void* base, int count, int element_size, const void* key, kpix_compare_fn compare,
                    void* user) {
  for (int low = 0, high = count - 1; low <= high;) {
    const int middle = low + (high - low) / 2;
    const uint8_t* element = static_cast<const uint8_t*>(base) + ptrdiff_t{middle} * element_size;
    const int order = compare(key, element, user);
    if (order == 0) return const_cast<uint8_t*>(element);
    if (order > 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

int kavid_mblk_ctor(kpix_mblk* list, int element_size) {
  *list = {.element_size = element_size};
  return 0;
}

// Each turn takes the first block, moves list->first on and then frees the block. The element size
// is cleared too, so the list accepts nothing until it is constructed again.
void kavid_mblk_dtor(kpix_mblk* list) {
  while (const Owner<kpix_mblk_block> block{list->first}) list->first = block->next;
  drop_table(list);
  *list = {};
}

int kavid_mblk_elem_add(kpix_mblk* list, const void* element) {
  if (!list->last || list->last->count == block_capacity(list)) {
    kpix_mblk_block* block = block_capacity(list) > 0 ? make_owner<kpix_mblk_block>().release() : nullptr;
    if (!block) return kFailed;
    block->element_size = list->element_size;
    block->previous = list->last;
    (list->last ? list->last->next : list->first) = block;
    list->last = block;
    ++list->block_count;
  }
  list->last_added = std::memcpy(list->last->element(list->last->count++), element, list->element_size);
  ++list->element_count;
  return 0;
}

int kflvd_mblk_elem_add(kpix_mblk* list, const void* element) {
  return kavid_mblk_elem_add(list, element) == 0 ? 0 : kFlvNoMemory;
}

int kavid_mblk_update(kpix_mblk* list, kpix_mblk_key_fn key_of) {
  if (list->block_count < 2) return 0;
  auto table = Array<kpix_mblk_row>::adopt(list->table, list->table_rows);
  const bool grown = table.resize(list->block_count);
  // The table goes back to the list even when it could not grow, so the list still owns it. Its
  // length is read before release() gives the rows away.
  list->table_rows = table.isize();
  list->table = table.release();
  if (!grown) return kFailed;
  kpix_mblk_row* row = list->table;
  // Without key_of, an element has to begin with its key as a little-endian 64-bit number.
  for (kpix_mblk_block* block = list->first; block; block = block->next) {
    *row++ = {.block = block, .key = key_of ? key_of(block->elements) : load_le<int64_t>(block->elements)};
  }
  return 0;
}

// Refuses a second build, but a list of one block gets no table, so it may come back here.
int kflvd_mblk_upd_meta(kpix_mblk* list, kpix_mblk_key_fn key_of) {
  if (!list->table) return kavid_mblk_update(list, key_of) == 0 ? 0 : kFlvNoMemory;
  log_line(Log::kError, "kflvd_mblk", "[index] err: meta_array index already built!");
  return kFlvAlreadyBuilt;
}

int kmp4f_mblk_upd_meta(kpix_mblk* list, kpix_mblk_key_fn key_of) {
  return list->table ? kFailed : kavid_mblk_update(list, key_of);
}

void* kflvd_mblk_elem_find(kpix_mblk* list, const kpix_time* key, kpix_compare_fn compare) {
  // Without a table only this first block is searched, so a list of two or more blocks needs its
  // table built before.
  kpix_mblk_block* block = list->first;
  if (list->table) {
    // Finds the first block that starts after the key and goes back one. With first keys 0, 400
    // and 900, a key of 500 stops at 900 and searches the block of 400. A key below the first has
    // no block.
    const kpix_mblk_row* after =
        std::upper_bound(list->table, list->table + list->table_rows, *key,
                         [](kpix_time time, const kpix_mblk_row& row) { return time < row.key; });
    block = after == list->table ? nullptr : after[-1].block;
  }
  return block ? kavid_bsearch(block->elements, block->count, block->element_size, key, compare, block)
               : nullptr;
}

void* kavid_mblk_elem_find(kpix_mblk* list, const kpix_time* key, kpix_compare_fn compare) {
  // Builds the table anew for each lookup, so it covers blocks added since. Running out of memory
  // looks like a key that is not found.
  return kavid_mblk_update(list, nullptr) == 0 ? kflvd_mblk_elem_find(list, key, compare) : nullptr;
}

void* kavid_mblk_elem_first(const kpix_mblk* list, kpix_mblk_cursor* cursor) {
  return point_at(cursor, list->first, 0);
}

void* kmp4f_mblk_elem_last(const kpix_mblk* list, kpix_mblk_cursor* cursor) {
  return point_at_last(cursor, list->last);
}

// The cursor alone tells the place. Past the last element it holds no block, and further calls
// keep answering null.
void* kavid_mblk_elem_next(const void* /*element*/, kpix_mblk_cursor* cursor) {
  kpix_mblk_block* block = cursor->block;
  if (!block) return nullptr;
  return cursor->index + 1 < block->count ? point_at(cursor, block, cursor->index + 1)
                                          : point_at(cursor, block->next, 0);
}

void* kmp4f_mblk_elem_prev(const void* /*element*/, kpix_mblk_cursor* cursor) {
  kpix_mblk_block* block = cursor->block;
  if (!block) return nullptr;
  return cursor->index > 0 ? point_at(cursor, block, cursor->index - 1)
                           : point_at_last(cursor, block->previous);
}

void* kavid_mblk_elem_nth(const kpix_mblk* list, int n) {
  // This also keeps a list whose capacity is 0 from the division below, as it has no elements.
  if (n < 0 || n >= list->element_count) return nullptr;
  const int block_number = n / block_capacity(list);
  // Blocks before the last are full, so the division finds the block. The table may know fewer
  // blocks: with 3 rows and block 5 wanted, the walk starts at block 2 and takes 3 steps.
  const int known = std::min(block_number, std::max(list->table_rows - 1, 0));
  kpix_mblk_block* block = list->table ? list->table[known].block : list->first;
  for (int i = known; i < block_number; ++i) block = block->next;
  return block->element(n % block_capacity(list));
}

int kflvd_mblk_elem_cnt(const kpix_mblk* list) { return list->element_count; }

int kmp4f_mblk_datasize(const kpix_mblk* list) { return list->element_count * list->element_size; }

void* kavid_mblk_data(kpix_mblk_block* block) { return block->elements; }

void* kavid_mblk_data_end(kpix_mblk_block* block, int element_size) {
  return block->elements + block->count * element_size;
}

int kavid_mblk_dump(const kpix_mblk* list, void* buffer, int* size, int capacity) {
  // The number of blocks comes first, then a count before each block's elements: 120 elements of 8
  // bytes in 2 blocks take 4+8+960 = 972 bytes.
  const int needed = 4 + 4 * list->block_count + kmp4f_mblk_datasize(list);
  set_optional(size, needed);
  if (!buffer) return 0;
  if (capacity < needed) return kTooSmall;
  auto* out = static_cast<uint8_t*>(buffer);
  store_le<int32_t>(out, list->block_count);
  out += 4;
  for (kpix_mblk_block* block = list->first; block; block = block->next) {
    store_le<int32_t>(out, block->count);
    out = std::copy(block->element(0), block->element(block->count), out + 4);
  }
  return 0;
}

// Hands over the elements without the counts that kavid_mblk_dump adds, and answers the sum of
// what `write` returned.
int kmp4f_mblk_dump(const kpix_mblk* list, kpix_mblk_write_fn write, void* user) {
  size_t written = 0;
  for (kpix_mblk_block* block = list->first; block; block = block->next) {
    written += write(block->elements, block->element_size, block->count, user);
  }
  return static_cast<int>(written);
}

KPIX_ALIAS(kflvd_bsearch, kavid_bsearch);
KPIX_ALIAS(kmp4f_bsearch, kavid_bsearch);
KPIX_ALIAS(krmf_bsearch, kavid_bsearch);
KPIX_ALIAS(kflvd_mblk_ctor, kavid_mblk_ctor);
KPIX_ALIAS(kmp4f_mblk_ctor, kavid_mblk_ctor);
KPIX_ALIAS(kflvd_mblk_dtor, kavid_mblk_dtor);
KPIX_ALIAS(kmp4f_mblk_dtor, kavid_mblk_dtor);
KPIX_ALIAS(kmp4f_mblk_elem_add, kavid_mblk_elem_add);
// Unlike kavid_mblk_elem_find, this lookup builds no table, so kmp4f_mblk_upd_meta has to come
// first once there are several blocks.
KPIX_ALIAS(kmp4f_mblk_elem_find, kflvd_mblk_elem_find);
KPIX_ALIAS(kflvd_mblk_elem_first, kavid_mblk_elem_first);
KPIX_ALIAS(kmp4f_mblk_elem_first, kavid_mblk_elem_first);
KPIX_ALIAS(kflvd_mblk_elem_next, kavid_mblk_elem_next);
KPIX_ALIAS(kmp4f_mblk_elem_next, kavid_mblk_elem_next);
KPIX_ALIAS(kflvd_mblk_elem_nth, kavid_mblk_elem_nth);
KPIX_ALIAS(kflvd_mblk_data, kavid_mblk_data);
KPIX_ALIAS(kflvd_mblk_data_end, kavid_mblk_data_end);
