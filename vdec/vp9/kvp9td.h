// The VP9 decoder: a bridge to libvpx. The contract is that of vdec/support/kpixc.h.
#ifndef KVP9TD_H_
#define KVP9TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// Takes KPIXCD_VARIANT_LENGTHS: each frame stands behind its 32-bit little-endian length and 8 unused bytes.
KPIX_API void* kvp9td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
// Gives the first picture that is shown, at its exact size. KPIXCD_ERR_DECODE unless it is 8-bit 4:2:0;
// KPIXCD_ERR_FORMAT for a length of 0 or one that exceeds the data.
KPIX_API int kvp9td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                           kpixcd_result* res);
KPIX_API void kvp9td_delete(void* instance);

KPIX_END_DECLS

#endif
