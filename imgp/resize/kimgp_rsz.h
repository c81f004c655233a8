// Scaling of pictures. Each operation gives a kimgp_ret; lack of memory is KIMGP_ERR_ARG.
#ifndef KIMGP_RSZ_H_
#define KIMGP_RSZ_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// Scales `src` to the size of `dst`, which has the same format: any but packed YUV, the 16B ones and the
// tiled ones. Every plane goes by the sizes that its own descriptor gives, and none may be empty.
//
// A shrink averages at most 2 x 2 samples at the top left of each output's cell and rounds down. A grow
// follows the destination's `rsz_mode`. Pictures of equal size are copied, the last column and row repeated
// where a chroma plane of the destination is the larger one; tiled formats other than T64X32 allow that much.
KPIX_API int kimgp_rsz(const kimgp_image* src, kimgp_image* dst);

// Scales and turns at once; `dst` describes the turned picture. Where no scaling is needed this is kimgp_rot.
// Otherwise only planar and semi-planar formats are supported, and the mirroring codes mirror only if the
// luma size stays.
KPIX_API int kimgp_rsz_rot(const kimgp_image* src, int32_t rot, kimgp_image* dst);

// Scales and converts at once: grey to RGB888 and YUV420; YUV420 to grey, RGB888 and RGB565; T64X32 to
// RGB565; NV12 and NV21 to each other; RGBA8888 to NV12 and NV21; RGB888 to YUV420. KIMGP_ERR_ARG for equal
// formats, and KIMGP_ERR_UNSUPPORTED for any other pair or a side below 8.
KPIX_API int kimgp_rsz_csc(const kimgp_image* src, kimgp_image* dst);

KPIX_END_DECLS

#endif
