// The codec dispatcher: one key frame in, one picture out, without a container.
#ifndef KPIXCD_H_
#define KPIXCD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// Used by one thread at a time.
typedef struct kpixcd_handle kpixcd_handle;

// A decoder for a kpix_codec_id and kpixcd_variant, or NULL. `err` may be NULL; it receives a kpixcd_err,
// KPIXCD_ERR_ARG for a codec without a decoder.
KPIX_API kpixcd_handle* kpixcd_create(int codec_id, int variant, int* err);

// Decodes the frame's first intra picture into `out`, converting it when that is not YUV420. `out` and `res`
// may be NULL. 0, or a negative code.
KPIX_API int kpixcd_decode(kpixcd_handle* handle, const kpix_frame* frame, kpixcd_param* param,
                           kimgp_image* out, kpixcd_result* res);

// Ignores NULL and foreign pointers.
KPIX_API void kpixcd_delete(kpixcd_handle* handle);

KPIX_END_DECLS

#endif
