// The AVI demuxer's building blocks. Unless said otherwise a result is 0 or -1. Ids have their first
// character in the low byte.
#ifndef KAVID_TOOLS_H_
#define KAVID_TOOLS_H_

#include "kpix/kavid.h"

KPIX_BEGIN_DECLS

// ---- Chunks ----

typedef struct kavid_chunk {
  uint32_t id;
  uint32_t size;
} kavid_chunk;

// The chunk ids of one stream.
typedef struct kavid_strm_ids {
  uint32_t id[4];
  int32_t count;
} kavid_strm_ids;

// The data of a movi list.
typedef struct kavid_movi {
  int64_t start;
  int64_t end;
  const struct kavid_movi* next;
} kavid_movi;

// A table of these is sorted by id. A list goes by its type, and sizes are rounded up to even. The walk goes
// on where the handler leaves `file`, unless it answers anything but 0.
typedef struct kavid_chunk_handler {
  uint32_t id;
  int (*handler)(const kcmn_fal_ops* ops, void* file, void* container, const kavid_chunk* chunk);
} kavid_chunk_handler;

// Walks from the file's position: 1 at the end of the file, else the result that ended the walk.
KPIX_API int kavid_riff_parse(const kcmn_fal_ops* ops, void* file, const kavid_chunk_handler* table, int rows,
                              void* container);
// The same up to the first chunk that the table has, with that handler's result.
KPIX_API int kavids_riff_parse_avix(const kcmn_fal_ops* ops, void* file, const kavid_chunk_handler* table,
                                    int rows, void* container);
// Replaces what the demuxer knows, its streams included, by the header at the file's position. A
// kavid_result.
KPIX_API int kavid_header_parse(kavid_handle* demuxer, void* file);
// The first frame chunk from the file's position on; `end` may be NULL.
KPIX_API int kavid_first_frame_fpos(const kcmn_fal_ops* ops, void* file, int64_t* pos, const int64_t* end,
                                    kavid_chunk* chunk);
// Whether the file has `size` more bytes. It is not moved.
KPIX_API int kavi_check_file_read(const kcmn_fal_ops* ops, void* file, int64_t size);

// 1 for the id of a frame chunk or standard index of streams 0 to 9, else 0.
KPIX_API int kavi_is_known_fourcc(uint32_t id);
KPIX_API int kavid_fcc_belongs_to_strm(uint32_t id, const kavid_strm_ids* ids);  // 1 or 0
// The video ids of the stream with these two digits.
KPIX_API void kavid_fcc_vid_from_drm(kavid_strm_ids* ids, uint16_t digits);
KPIX_API int kavid_array_find(uint32_t key, const uint32_t* array, int count);  // the index, or -1
KPIX_API const kavid_movi* kavid_find_movi(int64_t pos, const kavid_movi* list);

// ---- Bytes and records of a file in memory ----

typedef struct kavid_rdbuf {
  uint8_t* data;
  uint8_t* cur;
  uint8_t* end;
  int32_t capacity;
} kavid_rdbuf;

// Makes room for `size` bytes and, given a file, reads them: 1 when it has fewer. `clear` a new record.
KPIX_API int kavid_rdbuf_init(kavid_rdbuf* buffer, int size, const kcmn_fal_ops* ops, void* file, int clear);
KPIX_API int kavid_rdbuf_meminit(kavid_rdbuf* buffer, int size, const void* source);
KPIX_API int kavid_rdbuf_read(kavid_rdbuf* buffer, void* to, int length);  // a NULL destination skips
KPIX_API int kavid_rdbuf_eob(const kavid_rdbuf* buffer);                   // 1 at the end, else 0
KPIX_API void kavid_rdbuf_deinit(kavid_rdbuf* buffer);

typedef struct kavid_rd {
  const kcmn_fal_ops* ops;
  int64_t start;
  int32_t buffer_size;
  int32_t records_per_buffer;
  int32_t records_left;
  int32_t record_size;
  int64_t count;
  kavid_rdbuf buffer;
  int64_t next;  // the first record that has not been loaded
} kavid_rd;

KPIX_API int kavid_rd_init(kavid_rd* reader, const kcmn_fal_ops* ops, int record_size, int64_t count,
                           int64_t start);
// Passes n records and leaves the last in `to`. They are loaded from wherever the file stands.
KPIX_API int kavid_rd_read(kavid_rd* reader, void* file, void* to, int n);
KPIX_API int kavid_rd_seek(kavid_rd* reader, int64_t index);  // the caller moves the file
KPIX_API void kavid_rd_deinit(kavid_rd* reader);

// ---- A stream's clock ----

typedef struct kavid_frmtime {
  int64_t bytes_per_second;
  float duration;       // of a frame
  int32_t frame_timed;  // else time goes by bytes
  kpix_time start;      // of the current frame
  kpix_time end;
  kpix_time reached;  // the latest end so far
} kavid_frmtime;

KPIX_API int kavid_frmtime_ctor(kavid_frmtime* clock, const kavids_handle* stream);
KPIX_API void kavid_frmtime_cpy_ctor(kavid_frmtime* clock, const kavid_frmtime* source);  // at time 0
KPIX_API void kavid_frmtime_set(kavid_frmtime* clock, const kpix_time* time);             // NULL is 0
// Moves by n frames or by `bytes`, backwards when negative. `start` and `end` may be NULL.
KPIX_API void kavid_frmtime_upd(kavid_frmtime* clock, int n, int bytes, kpix_time* start, kpix_time* end);
KPIX_API uint32_t kavid_frmtime_to_frm(const kavid_frmtime* clock, kpix_time time);
KPIX_API kpix_time kavid_frmtime_to_time(const kavid_frmtime* clock, uint32_t frames);

// ---- Index strategies: the ways of finding a stream's chunks ----

typedef enum kavid_indx_kind {
  KAVID_INDX_IDX1 = 0,
  KAVID_INDX_ODML = 1,
  KAVID_INDX_NONE = 2,
  KAVID_INDX_SEEK_ONLY = 3
} kavid_indx_kind;

typedef struct kavid_indx kavid_indx;

// `file` is the caller's own handle on the stream's file, and is left at the chunk that the operation found.
// A strategy knows its stream's ids and movi lists, so `ids` and `movi` may be NULL.
typedef int kavid_indx_seek(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_frmtime* clock,
                            const kavid_strm_ids* ids, const kavid_movi* movi, const kpix_time* target,
                            kpix_time* landed);
typedef int kavid_indx_next(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_strm_ids* ids,
                            const kavid_movi* movi, kavid_chunk* chunk);

// An operation that the strategy does not offer is NULL.
struct kavid_indx {
  void* state;
  void* file;
  int64_t movi_start;
  int64_t movi_end;
  int32_t kind;  // kavid_indx_kind
  int (*start)(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_movi* movi);
  kavid_indx_seek* seek;
  kavid_indx_next* next;  // leaves the file at the payload
  int (*duration)(kavid_indx* indx, kpix_time* duration, kavids_handle* stream, kavid_handle* demuxer);
  void (*dtor)(kavid_indx* indx, const kcmn_fal_ops* ops);
  int (*dump)(kavid_indx* indx, void* buf, int* size, int cap);
  kavid_indx_seek* keyfrm_next;  // the first key frame from the target on
  kavid_indx_seek* keyfrm_prev;  // the last one up to the target that starts before the clock's end
  int32_t key_met;               // the scan's last chunk is a key frame
};

// A strategy of the caller's own over an open stream, which it does not move and must not outlive.
typedef int kavid_indx_ctor(kavid_indx* indx, kavids_handle* stream);
KPIX_API kavid_indx_ctor kavid_idx1_ctor, kavid_idx1seekonly_ctor, kavid_odml_ctor, kavid_odmlseekonly_ctor,
    kavid_noidx_ctor;
// Scans for the stream's next chunk with any of those.
KPIX_API kavid_indx_next kavid_noidx_next_frame;

// A record without operations: cleared `state` of the size asked for, and a file if `own_file` is not 0.
KPIX_API int kavid_indx_base_ctor(kavid_indx* indx, const kcmn_fal_ops* ops, int own_file, int state_size,
                                  kavid_handle* demuxer);
KPIX_API void kavid_indx_base_dtor(kavid_indx* indx, const kcmn_fal_ops* ops);

// As kavids_get_idx_table and kavids_get_keyfrm_avg_interval, from the index named. `indx` may be NULL.
typedef int kavid_indx_table(kavid_indx* indx, kavids_handle* stream, kpix_idx_entry* buf, int cap, int* size,
                             int* count);
KPIX_API kavid_indx_table kavid_idx1_get_idx_table, kavid_odml_get_idx_table;
typedef int kavid_indx_interval(kavid_indx* indx, kavids_handle* stream, kpix_time* interval);
KPIX_API kavid_indx_interval kavid_idx1_get_keyfrm_avg_interval, kavid_odml_get_keyfrm_avg_interval;

// ---- State as bytes. `size` always gets the length, and a NULL `buf` asks for no more. A kavid_result. ----

KPIX_API int kavid_dump(kavid_handle* demuxer, void* buf, int* size, int cap);
KPIX_API int kavids_dump(kavids_handle* stream, void* buf, int* size, int cap);

KPIX_END_DECLS

#endif
