// Two pipelines that give a picture another size and orientation in one call.
//
// Each is set up once, run on any number of pictures of the planned sizes and torn down once, with the same
// rotation and working pictures throughout. Every operation gives a kimgp_ret, that of the first step to
// fail; lack of memory is KIMGP_ERR_ARG. A set-up that fails keeps nothing, and a tear-down after it is
// harmless.
#ifndef KIMGP_TXC_H_
#define KIMGP_TXC_H_

#include "kpix/kimgp_rsz_new.h"

KPIX_BEGIN_DECLS

// From YUV420, NV12, T64X32 or T16X16 to NV12, turned by a kimgp_rot_code from 0 to 3. The set-up fills in
// the working pictures `conv` and, if there is a turn, `turn`. 1080p and 720p go to 960 x 540, and 1080p to
// 720p, by dropping samples.
KPIX_API int kimgp_txc_csc_rsz_rot_init(const kimgp_image* src, const kimgp_image* dst, int rot,
                                        kimgp_image* conv, kimgp_image* turn);
KPIX_API int kimgp_txc_csc_rsz_rot(const kimgp_image* src, kimgp_image* dst, int rot, kimgp_image* conv,
                                   kimgp_image* turn);
KPIX_API int kimgp_txc_csc_rsz_rot_deinit(int rot, kimgp_image* conv, kimgp_image* turn);

// The DCT-domain downscaler, then a turn. pics[1] describes the picture before the turn. For codes 1 to 3 the
// run rewrites the sizes, strides and row counts of a YUV420 or NV12 `dst` to those of the turned picture,
// the latter in the layout that its `csc_std` picks; its planes must have room for that.
KPIX_API int kimgp_txc_new_init(kimgp_image* pics, kimgp_image* turn, kimgp_rsz_new_ctx* ctx,
                                int16_t**** left_out, int16_t**** right_out, int mode, int rotating);
KPIX_API int kimgp_txc_new(kimgp_image* src, kimgp_image* dst, kimgp_image* turn, kimgp_rsz_new_ctx* ctx,
                           int16_t*** left, int16_t*** right, int rot);
KPIX_API int kimgp_txc_new_deinit(kimgp_image* pics, kimgp_image* turn, kimgp_rsz_new_ctx* ctx,
                                  int16_t*** left, int16_t*** right, int rotating);

KPIX_END_DECLS

#endif
