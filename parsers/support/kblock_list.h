// A growable list of fixed-size elements that never move, and a binary search, under the names of the
// demuxers that offer them. The list record belongs to the caller.
#ifndef KBLOCK_LIST_H_
#define KBLOCK_LIST_H_

#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

// Above 0 when the key lies after the element, 0 on a match, below 0 before it.
typedef int (*kpix_compare_fn)(const void* key, const void* element, void* user);

// The matching element of a sorted array, or NULL.
typedef void* kpix_bsearch(const void* base, int count, int element_size, const void* key,
                           kpix_compare_fn compare, void* user);
KPIX_API kpix_bsearch kavid_bsearch, kflvd_bsearch, kmp4f_bsearch, krmf_bsearch;

// A block holds as many elements as fit into this many bytes.
#define KPIX_MBLK_BYTES 4084

typedef struct kpix_mblk_block kpix_mblk_block;

typedef struct kpix_mblk_row {
  kpix_mblk_block* block;
  int32_t reserved;
  int64_t key;  // of the block's first element
} kpix_mblk_row;

typedef struct kpix_mblk {
  int32_t block_count;
  int32_t element_count;
  int32_t element_size;
  kpix_mblk_block* first;
  kpix_mblk_block* last;
  kpix_mblk_row* table;
  int32_t table_rows;
  void* last_added;
} kpix_mblk;

typedef struct kpix_mblk_cursor {
  kpix_mblk_block* block;
  int32_t index;
  void* element;
} kpix_mblk_cursor;

// An element's key; NULL stands for its leading 64-bit time.
typedef int64_t (*kpix_mblk_key_fn)(const void* element);

// Start an empty list (0), and free everything it holds.
typedef int kpix_mblk_ctor(kpix_mblk* list, int element_size);
KPIX_API kpix_mblk_ctor kavid_mblk_ctor, kflvd_mblk_ctor, kmp4f_mblk_ctor;
typedef void kpix_mblk_dtor(kpix_mblk* list);
KPIX_API kpix_mblk_dtor kavid_mblk_dtor, kflvd_mblk_dtor, kmp4f_mblk_dtor;

// Appends a copy. 0; without memory -1, or -5 in FLV.
typedef int kpix_mblk_add(kpix_mblk* list, const void* element);
KPIX_API kpix_mblk_add kavid_mblk_elem_add, kflvd_mblk_elem_add, kmp4f_mblk_elem_add;

// Builds the table of first keys of a list of two blocks or more. 0; without memory as above. Only AVI may
// do so again: FLV then gives -3 and MP4 -1.
typedef int kpix_mblk_index(kpix_mblk* list, kpix_mblk_key_fn key_of);
KPIX_API kpix_mblk_index kavid_mblk_update, kflvd_mblk_upd_meta, kmp4f_mblk_upd_meta;

// The element that `compare` matches in the block where the key belongs, or NULL; its user argument is that
// block. AVI first rebuilds the table from the leading times; without a table the others search block 0.
typedef void* kpix_mblk_find(kpix_mblk* list, const kpix_time* key, kpix_compare_fn compare);
KPIX_API kpix_mblk_find kavid_mblk_elem_find, kflvd_mblk_elem_find, kmp4f_mblk_elem_find;

// Walks. Each gives NULL beyond the list's ends.
typedef void* kpix_mblk_start(const kpix_mblk* list, kpix_mblk_cursor* cursor);
KPIX_API kpix_mblk_start kavid_mblk_elem_first, kflvd_mblk_elem_first, kmp4f_mblk_elem_first,
    kmp4f_mblk_elem_last;
typedef void* kpix_mblk_step(const void* element, kpix_mblk_cursor* cursor);
KPIX_API kpix_mblk_step kavid_mblk_elem_next, kflvd_mblk_elem_next, kmp4f_mblk_elem_next,
    kmp4f_mblk_elem_prev;
typedef void* kpix_mblk_nth(const kpix_mblk* list, int n);
KPIX_API kpix_mblk_nth kavid_mblk_elem_nth, kflvd_mblk_elem_nth;

KPIX_API int kflvd_mblk_elem_cnt(const kpix_mblk* list);
KPIX_API int kmp4f_mblk_datasize(const kpix_mblk* list);

// A block's first element, and the address after its last.
typedef void* kpix_mblk_data(kpix_mblk_block* block);
KPIX_API kpix_mblk_data kavid_mblk_data, kflvd_mblk_data;
typedef void* kpix_mblk_data_end(kpix_mblk_block* block, int element_size);
KPIX_API kpix_mblk_data_end kavid_mblk_data_end, kflvd_mblk_data_end;

// Writes the 32-bit block count, then each block's 32-bit element count and elements. `size` always gets the
// bytes that takes, and a NULL buffer asks for no more. 0, or -8 when `capacity` is too small.
KPIX_API int kavid_mblk_dump(const kpix_mblk* list, void* buffer, int* size, int capacity);

// Hands each block's elements to `write`, which answers as fwrite does; gives the elements written.
typedef size_t (*kpix_mblk_write_fn)(const void* elements, size_t element_size, size_t count, void* user);
KPIX_API int kmp4f_mblk_dump(const kpix_mblk* list, kpix_mblk_write_fn write, void* user);

KPIX_END_DECLS

#endif
