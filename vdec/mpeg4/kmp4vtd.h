// The decoder of MPEG-4 Part 2 (ISO/IEC 14496-2) intra VOPs.
#ifndef KMP4VTD_H_
#define KMP4VTD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// A result of decode beside those of kpixcd_err: a macroblock is damaged or missing.
#define KMP4VTD_ERR_MACROBLOCK (-1)

// See kpixcd_create_fn; any variant is accepted. The data is the configuration headers followed by the VOP,
// and the result holds the picture's exact size. Decode fails with KPIXCD_ERR_UNSUPPORTED for interlacing,
// shapes, static sprites, OBMC, NEWPRED, reduced resolution, scalability and depths other than 8 bits,
// KPIXCD_ERR_DECODE for a damaged header or an inter VOP, and KPIXCD_ERR_NO_PICTURE when the data ends behind
// a header. Without `out` it reads on to the end of the data, and so gives one of these too.
KPIX_API void* kmp4vtd_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
KPIX_API int kmp4vtd_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                            kpixcd_result* res);
KPIX_API void kmp4vtd_delete(void* instance);

KPIX_END_DECLS

#endif
