// Scaling of pictures. Each operation gives a kimgp_ret; lack of memory is KIMGP_ERR_ARG.
#ifndef KIMGP_RSZ_H_
#define KIMGP_RSZ_H_

#include "imgp/kimgp.h"

KPIX_BEGIN_DECLS

// Scales `src` to the size of `dst`, which has the same format: any but packed YUV, the 16B ones and the
// tiled ones. Every plane goes by the sizes that its own descriptor gives, and none may be empty.
//
// A shrink averages at most 2 x 2 samples at the top left of each output's cell and rounds down. A grow
// follows the destination's `rsz_mode`. Pictures of equal size are copied, the last column and row repeated
// where a chroma plane of the destination is the larger one; tiled formats other than T64X32 allow that much.
KPIX_API int kimgp_rsz(const kimgp_image* src, kimgp_image* dst);

KPIX_END_DECLS

#endif
