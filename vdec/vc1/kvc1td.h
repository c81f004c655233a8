// The VC-1 decoder (SMPTE 421M): progressive I pictures of the simple, main and advanced profiles, of up to
// 241 macroblocks a side.
#ifndef KVC1TD_H_
#define KVC1TD_H_

#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// A kpixcd_create_fn that takes any variant.
KPIX_API void* kvc1td_create(int variant, int* err, kpixc_dbuf_alloc_fn alloc);

// A kpixcd_decode_fn. Simple and main profile data is the 36-byte sequence layer of Annex L, an 8-byte frame
// header (a 24-bit little-endian size first) and the picture; advanced profile data is a start-code stream
// that begins with a sequence header. Later calls may leave out the sequence's headers.
//   KPIXCD_ERR_UNSUPPORTED  interlace, reduced resolution, an unknown profile or a pre-standard stream
//   KPIXCD_ERR_ARG          the complex profile too
//   KPIXCD_ERR_NO_PICTURE   no sequence header, no frame, or an advanced picture that is not an I picture
//   KPIXCD_ERR_NOMEM        a picture that is too large too
KPIX_API int kvc1td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                           kpixcd_result* res);

KPIX_API void kvc1td_delete(void* instance);

KPIX_END_DECLS

#endif
