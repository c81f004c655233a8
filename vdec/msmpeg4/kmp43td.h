// The decoder of MS-MPEG4 v3 intra pictures.
#ifndef KMP43TD_H_
#define KMP43TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// See kpixcd_create_fn; the variant is KPIXCD_VARIANT_SIZE. Frame data is big-endian: 16 bits each of width
// and height, a 32-bit length, and the picture, of which the bytes present are decoded. What a short picture
// leaves out is grey. The result holds the size rounded up to macroblocks.
//   KPIXCD_ERR_NO_PICTURE  nothing follows the length
//   KPIXCD_ERR_FORMAT      a length below 1
//   KPIXCD_ERR_DECODE      an inter picture too
KPIX_API void* kmp43td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
KPIX_API int kmp43td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                            kpixcd_result* res);
KPIX_API void kmp43td_delete(void* instance);

// Decodes one picture at the size of the last decode call; 0 or a kpixcd_err. `spare` is not read. The first
// extra word of `info` counts the pictures before this one since that call.
KPIX_API int kmp43td_bs(void* instance, const uint8_t* data, int len, void* spare, kpixcd_bs_info* info);

KPIX_END_DECLS

#endif
