// The four operations of each format, which kpix_open, kpix_extract and kpix_close select by media type.
//
// Open creates the format's parser in the handle and fills the details; close ends it. Extract gives one
// compressed key frame, or the bytes of a cover, which release ends. Open and extract give a kpix_result.
#ifndef KPIX_FORMATS_H_
#define KPIX_FORMATS_H_

#include "kpix/kpix.h"

KPIX_BEGIN_DECLS

typedef int kpix_format_open(kpix_handle* handle, kpix_details* details);
typedef void kpix_format_close(kpix_handle* handle);
typedef int kpix_format_extract(kpix_handle* handle, const kpix_request* request, kpix_frame* frame,
                                kpix_time* landed);
typedef void kpix_format_release(kpix_handle* handle, kpix_frame* frame);

typedef struct kpix_format_ops {
  kpix_format_open* open;
  kpix_format_close* close;
  kpix_format_extract* extract;
  kpix_format_release* release;
} kpix_format_ops;

// Declares kpix_NAME_open, kpix_NAME_close, kpix_NAME_extract and kpix_NAME_release.
#define KPIX_FORMAT(name)                             \
  KPIX_API kpix_format_open kpix_##name##_open;       \
  KPIX_API kpix_format_close kpix_##name##_close;     \
  KPIX_API kpix_format_extract kpix_##name##_extract; \
  KPIX_API kpix_format_release kpix_##name##_release

KPIX_FORMAT(mp4);
KPIX_FORMAT(mkv);
KPIX_FORMAT(avi);
KPIX_FORMAT(flv);
KPIX_FORMAT(wmf);  // ASF
KPIX_FORMAT(rmf);
KPIX_FORMAT(mp123);
KPIX_FORMAT(flac);
KPIX_FORMAT(aac);
KPIX_FORMAT(amr);
KPIX_FORMAT(wav);
KPIX_FORMAT(qcp);
KPIX_FORMAT(ape);
KPIX_FORMAT(dsf);
KPIX_FORMAT(dff);

#undef KPIX_FORMAT

KPIX_END_DECLS

#endif
