// The VP8 decoder (RFC 6386), for key frames. The contract is that of vdec/support/kpixc.h.
#ifndef KVP8TD_H_
#define KVP8TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// Takes KPIXCD_VARIANT_LENGTHS: each frame stands behind its 32-bit little-endian length and 8 unused bytes.
KPIX_API void* kvp8td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
// Gives the first frame that is shown; `res` gets its size in whole macroblocks. Bytes that a frame lacks
// read as zeros. KPIXCD_ERR_FORMAT for a length below 1; KPIXCD_ERR_NO_PICTURE when no frame is shown;
// KPIXCD_ERR_DECODE for an inter frame, a damaged header, lack of memory or a NULL `out`.
KPIX_API int kvp8td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                           kpixcd_result* res);
KPIX_API void kvp8td_delete(void* instance);

// Decodes one frame, without its prefix, into the instance. `out` is only tested for NULL. `info` is complete
// when the frame is shown; its other words but the size are 0. 0, KPIXCD_ERR_ARG, KPIXCD_ERR_NO_INFO,
// KPIXCD_ERR_DECODE or KPIXCD_ERR_NOMEM.
KPIX_API int kvp8td_bs(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info);

KPIX_END_DECLS

#endif
