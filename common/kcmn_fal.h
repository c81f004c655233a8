// The table of operations through which every byte of a media file is read.
#ifndef KCMN_FAL_H_
#define KCMN_FAL_H_

#include "kpix/kpix_api.h"

// Bits of the open mode. The library never asks to write; the others are hints that a table may ignore.
enum {
  KCMN_FAL_READ = 0,
  KCMN_FAL_WRITE = 1,   // read and write, creating a missing file
  KCMN_FAL_STREAM = 2,  // a stream's own handle
  KCMN_FAL_VIDEO = 4,
  KCMN_FAL_INDEX = 8
};

// The user word that holds the open context. In a caller's table it is NULL or the file's NUL-terminated
// name, which is tested for an ".mp3" ending and gives an ASF file's sidecar index its name.
#define KCMN_FAL_CONTEXT 4

// Question to `query`; the answer 1 keeps the ASF parser from reading beyond the data object.
#define KCMN_FAL_QUERY_STOP_AFTER_DATA 1

// The library copies the table and may hold several files open through it, each with its own position.
// Operations that return a status give 0 or -1.
typedef struct kcmn_fal_ops {
  void* (*open)(const struct kcmn_fal_ops* table, int mode);  // a file at byte 0, or NULL
  int (*close)(void* file);
  int (*read)(void* file, void* buf, int n);  // n bytes while data lasts, fewer at the end, negative on error
  int (*write)(void* file, const void* buf, int n);
  int (*getpos)(void* file, int64_t* pos);
  int (*setpos)(void* file, const int64_t* pos);
  int (*skip)(void* file, const int64_t* delta);  // forward only: a delta below 1 is refused
  int (*getsize)(void* file, int64_t* size);
  int (*query)(void* file, int what, int* answer);  // may be NULL
  void* user[8];
} kcmn_fal_ops;

// The open context of a file that is a block of memory.
typedef struct kcmn_fal_mem_src {
  uint8_t* data;
  int32_t reserved;
  int64_t size;
} kcmn_fal_mem_src;

#endif
