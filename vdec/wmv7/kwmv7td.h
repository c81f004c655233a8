// The decoder of WMV7 intra pictures.
#ifndef KWMV7TD_H_
#define KWMV7TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// The variant, frame data and results are those of the MS-MPEG4 v3 decoder (kmp43td.h).
KPIX_API void* kwmv7td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
KPIX_API int kwmv7td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                            kpixcd_result* res);
KPIX_API void kwmv7td_delete(void* instance);

// As kmp43td_bs.
KPIX_API int kwmv7td_bs(void* instance, const uint8_t* data, int len, void* spare, kpixcd_bs_info* info);

KPIX_END_DECLS

#endif
