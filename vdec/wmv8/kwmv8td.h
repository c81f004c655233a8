// The decoder of WMV8 intra pictures, those of the X8 mode included.
#ifndef KWMV8TD_H_
#define KWMV8TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// As the MS-MPEG4 v3 decoder (kmp43td.h), but the variant is KPIXCD_VARIANT_SIZE_AND_CONFIG: the four bytes
// of the sequence header follow the size. An empty size gives KPIXCD_ERR_NOMEM, and a short picture goes on
// as if zeros followed.
KPIX_API void* kwmv8td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
KPIX_API int kwmv8td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                            kpixcd_result* res);
KPIX_API void kwmv8td_delete(void* instance);

// As kmp43td_bs, except that an instance's first unit is the sequence header, which needs no `info`.
KPIX_API int kwmv8td_bs(void* instance, const uint8_t* data, int len, void* spare, kpixcd_bs_info* info);

KPIX_END_DECLS

#endif
