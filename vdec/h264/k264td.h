// The H.264 decoder: intra-coded, progressive 4:2:0 pictures.
#ifndef K264TD_H_
#define K264TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// Variant 0 reads a byte stream with start codes; 1 and 2 read NAL units behind 4-byte big-endian lengths,
// which decode overwrites with start codes.
KPIX_API void* k264td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);

// Decodes up to the first complete picture. Parameter sets last from call to call, and so does a picture that
// lacks slices. `res` gets the size in whole macroblocks. Of a frame-packed picture the first view is
// stretched over `out`, and the options in `param` are overwritten to that end.
//
// KPIXCD_ERR_NO_PICTURE when the data ends between units before a picture is complete, KPIXCD_ERR_FORMAT for
// a length that is 0 or exceeds the data, KPIXCD_ERR_DECODE for all that is damaged or not supported and for
// lack of memory.
KPIX_API int k264td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                           kpixcd_result* res);

KPIX_API void k264td_delete(void* instance);

KPIX_END_DECLS

#endif
