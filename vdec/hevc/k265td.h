// The HEVC decoder: a bridge to the platform's decoder library. The contract is that of vdec/support/kpixc.h.
#ifndef K265TD_H_
#define K265TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// Variant 0 takes NAL units behind start codes. 1 and 2 take them behind 32-bit big-endian lengths, which
// decoding overwrites. KPIXCD_ERR_FORMAT when the library cannot be started.
KPIX_API void* k265td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
// Reports the picture's exact size. KPIXCD_ERR_FORMAT for a length of 0 or one that exceeds the data.
KPIX_API int k265td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                           kpixcd_result* res);
KPIX_API void k265td_delete(void* instance);

KPIX_END_DECLS

#endif
