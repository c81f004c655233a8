// Scaling of pictures.
#ifndef KIMGP_RSZ_H_
#define KIMGP_RSZ_H_

#include "imgp/kimgp.h"

KPIX_BEGIN_DECLS

// Scales `src` to the size of `dst`, which has the same format. Gives a kimgp_ret.
KPIX_API int kimgp_rsz(const kimgp_image* src, kimgp_image* dst);

KPIX_END_DECLS

#endif
