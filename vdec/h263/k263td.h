// The decoder of H.263 and Sorenson H.263 intra pictures. It tells the two apart by their start codes.
#ifndef K263TD_H_
#define K263TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// A variant beside KPIXCD_VARIANT_START_CODES: each picture lies behind its 32-bit big-endian length.
#define K263TD_VARIANT_LENGTHS 1

// See kpixcd_create_fn. The first H.263 picture fixes an instance's size, and the result holds that size
// rounded up to macroblocks. Decode fails with KPIXCD_ERR_DECODE for inter pictures, Annexes E, G, N, R and S
// and more than 255 macroblocks a side, KPIXCD_ERR_FORMAT for a wrong length, and KPIXCD_ERR_NO_PICTURE when
// the data ends between the units of a picture.
KPIX_API void* k263td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
KPIX_API int k263td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                           kpixcd_result* res);
KPIX_API void k263td_delete(void* instance);

// Decodes one unit, which begins a picture or continues one at a GOB or slice; 0 or a kpixcd_err. `spare` is
// not read. `info` may be NULL; its extra words are 0, then 31 after an end of sequence, then the picture
// type.
KPIX_API int k263td_bs(void* instance, const uint8_t* data, int len, void* spare, kpixcd_bs_info* info);

KPIX_END_DECLS

#endif
