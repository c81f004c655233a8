// The MP4 demuxer's building blocks. Unless said otherwise a result is 0 or a kmp4fd_result.
#ifndef KMP4FD_TOOLS_H_
#define KMP4FD_TOOLS_H_

#include "kpix/kbyte_order.h"
#include "kpix/kmp4fd.h"

KPIX_BEGIN_DECLS

// ---- The box walk ----

typedef struct kmp4fd_box {
  uint32_t type;  // first character in the low byte
  int64_t size;
  uint8_t ext_type[16];  // of a "uuid" box
  uint8_t version;       // of a full box
  uint32_t flags;
  int64_t hdr_size;
  int64_t payload;
  int64_t start;
  int64_t end;
} kmp4fd_box;

// `file` stands at the payload and may be read and moved through `ops`. Anything but 0 ends the walk.
// Handlers are called by kmp4fd_parse only.
typedef int (*kmp4fd_box_fn)(const kcmn_fal_ops* ops, void* file, const kmp4fd_box* box, void* context);

// A table of these is sorted by type.
typedef struct kmp4fd_handler {
  uint32_t type;
  uint8_t full;           // version and flags follow the header
  uint8_t leaf;           // the walk does not enter the box
  kmp4fd_box_fn handler;  // or NULL
} kmp4fd_handler;

#define KMP4FD_PARSE_DONE 1

// Walks the boxes from the file's position. `context` goes to the handlers; the demuxer's own take a
// kmp4fd_handle. Any result but KMP4FD_PARSE_DONE means that the file ends before its movie box does.
KPIX_API int kmp4fd_parse(const kmp4fd_handler* table, int rows, const uint32_t* containers,
                          int container_count, const kcmn_fal_ops* ops, void* file, void* context);
KPIX_API const kmp4fd_handler* kmp4fd_handlers(void);
KPIX_API int kmp4fd_handlers_cnt(void);
KPIX_API const uint32_t* kmp4fd_handlers_containr_fcc(void);
KPIX_API int kmp4fd_handlers_containr_fcc_cnt(void);
KPIX_API int kmp4fd_search_fcc(const uint32_t* list, int count, uint32_t type);  // the index, or -1

// ---- Bytes of a file in memory. The record points into itself and must not be copied. ----

#define KMP4FD_RDBUF_INLINE 512

typedef struct kmp4fd_rdbuf {
  int32_t bit;  // bits taken of the current byte
  uint8_t* data;
  uint8_t* cur;
  uint8_t* end;
  uint8_t inline_buf[KMP4FD_RDBUF_INLINE];
  int32_t capacity;
} kmp4fd_rdbuf;

// Reads the file's next `size` bytes; KPIX_PARSER_END when it has fewer. `clear` is for a new record.
KPIX_API int kmp4fd_rdbuf_init(kmp4fd_rdbuf* buffer, int size, const kcmn_fal_ops* ops, void* file,
                               int clear);
KPIX_API int kmp4fd_rdbuf_meminit(kmp4fd_rdbuf* buffer, int size, const void* source);
KPIX_API void kmp4fd_rdbuf_deinit(kmp4fd_rdbuf* buffer);
// Each fails without moving when too little is left; a NULL destination skips. Numbers are big-endian.
KPIX_API int kmp4fd_rdbuf_read(kmp4fd_rdbuf* buffer, void* to, int count);
KPIX_API int kmp4fd_rdbuf_byte(kmp4fd_rdbuf* buffer, uint8_t* value);
KPIX_API int kmp4fd_rdbuf_int16(kmp4fd_rdbuf* buffer, uint16_t* value);
KPIX_API int kmp4fd_rdbuf_int24(kmp4fd_rdbuf* buffer, uint32_t* value);
KPIX_API int kmp4fd_rdbuf_int32(kmp4fd_rdbuf* buffer, uint32_t* value);
KPIX_API int kmp4fd_rdbuf_bits(kmp4fd_rdbuf* buffer, int count, uint32_t* value);  // above 32: to skip
KPIX_API int kmp4fd_rdbuf_eob(const kmp4fd_rdbuf* buffer);                         // non-zero at the end

// ---- A table of fixed-size entries that stays in the file ----

typedef struct kmp4fd_tbl_desc {
  uint32_t count;
  int32_t reserved;
  int64_t offset;  // of the first entry
  int32_t entry_size;
  void (*convert)(void* entry);  // applied to each entry handed out; may be NULL
} kmp4fd_tbl_desc;

typedef struct kmp4fd_tbl {
  void* state;
} kmp4fd_tbl;

// Opens a file of its own. After a failure there is nothing to end.
KPIX_API int kmp4fd_tbl_init(kmp4fd_tbl* table, const kcmn_fal_ops* ops, const kmp4fd_tbl_desc* desc);
KPIX_API int kmp4fd_tbl_seek(kmp4fd_tbl* table, uint32_t index);
// The next entry in sequence, or KPIX_PARSER_END when `index`, the caller's count, is past the table.
KPIX_API int kmp4fd_tbl_next(kmp4fd_tbl* table, void* entry, uint32_t index);
KPIX_API void kmp4fd_tbl_deinit(kmp4fd_tbl* table);

// ---- Track records, which belong to their demuxer ----

typedef struct kmp4fd_sh kmp4fd_sh;

KPIX_API kmp4fd_sh* kmp4fd_sh_at(kmp4fd_handle* demuxer, int index);  // or NULL
KPIX_API int kmp4fd_sh_get_format(const kmp4fd_sh* track, uint8_t* buffer, int* length);
// 0 when there is room for a track of this handler type.
KPIX_API int kmp4fd_sh_can_append(kmp4fd_handle* demuxer, uint32_t handler_type);
// 0 when the track has all that a stream needs.
KPIX_API int kmp4fd_sh_valid(kmp4fd_handle* demuxer, const kmp4fd_sh* track);
// Adds a copy of the track.
KPIX_API int kmp4fd_sh_append(kmp4fd_handle* demuxer, const kmp4fd_sh* track);
// Appends or drops the track that the walk is building.
KPIX_API int kmp4fd_sh_commit(kmp4fd_handle* demuxer);
// Empties the record.
KPIX_API void kmp4fd_sh_deinit(kmp4fd_sh* track);

// ---- Metadata. Each fills the demuxer's tag record or vendor values. ----

KPIX_API int kmp4fd_get_tags(kmp4fd_handle* demuxer);
KPIX_API void kmp4fd_get_vndtags(kmp4fd_handle* demuxer, const uint8_t* payload, int length);  // of "kmta"
// Of an "ID32" box. Covers point into the payload, which must then outlive the demuxer.
KPIX_API int kmp4fd_parse_id3v2(kmp4fd_handle* demuxer, const uint8_t* payload, int length);

// ---- The two kinds of stream, between which kmp4fds_open chooses. Each refuses the other's handles. ----

KPIX_API kmp4fds_handle* kmp4fds_open_mp4(kmp4fd_handle* demuxer, int index, int* err);
KPIX_API int kmp4fds_get_frm_mp4(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length,
                                 kpix_time* start, kpix_time* end);
KPIX_API int kmp4fds_seek_mp4(kmp4fds_handle* stream, const kpix_time* target, kpix_time* landed, int mode);

KPIX_API kmp4fds_handle* kmp4fds_open_piff(kmp4fd_handle* demuxer, int index, int* err);
KPIX_API int kmp4fds_get_frm_piff(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length,
                                  kpix_time* start, kpix_time* end);
KPIX_API int kmp4fds_seek_piff(kmp4fds_handle* stream, const kpix_time* target, kpix_time* landed, int mode);
// A seek through the named index, in the mode of the stream's last seek.
KPIX_API int kmp4fds_seek_tfra(kmp4fds_handle* stream, kpix_time target);
KPIX_API int kmp4fds_seek_sidx(kmp4fds_handle* stream, kpix_time target);
// Fragments without an index cannot be sought: always KMP4FD_ERR_FAIL.
KPIX_API int kmp4fds_seek_trun(void);

// ---- Times ----

// Ticks of a timescale as a time, rounded down to a microsecond.
KPIX_API kpix_time kmp4f_conv_time(uint64_t ticks, uint64_t timescale);

#define KMP4F_DATE_SIZE 32

// Seconds since 1904 as a UTC text such as "20140501T100000.000Z", padded with zeros.
KPIX_API void kmp4f_conv_date(uint32_t seconds, char text[KMP4F_DATE_SIZE]);
// Seconds since 1904 as milliseconds since 1970; 0 for any earlier time.
KPIX_API int64_t kmp4f_conv_date_1970utc(uint64_t seconds);

KPIX_END_DECLS

#endif
