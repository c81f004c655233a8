// The RealVideo 1 to 4 decoder, for intra pictures.
#ifndef KRVXXTD_H_
#define KRVXXTD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// A decoder as kpixc.h describes it; the variant is KPIXCD_VARIANT_LENGTHS. The frame data is a run of units
// that begin with their own 32-bit big-endian length: first, once in an instance's life, the stream's
// type-specific data, then frames as krmfds_get_frm gives them. A P picture and a NULL `out` are
// KPIXCD_ERR_DECODE; B pictures are passed over.
KPIX_API void* krvxxtd_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
KPIX_API int krvxxtd_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                            kpixcd_result* res);
KPIX_API void krvxxtd_delete(void* instance);

KPIX_END_DECLS

#endif
