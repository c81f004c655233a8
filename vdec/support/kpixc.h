// The contract between the codec dispatcher and the decoders, placement, and picture buffers.
#ifndef KPIXC_H_
#define KPIXC_H_

#include "kpix/kimgp.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef enum kpixcd_err {
  KPIXCD_OK = 0,
  KPIXCD_ERR_NOMEM = -101,
  KPIXCD_ERR_UNSUPPORTED = -102,  // a stream feature that the decoder refuses
  KPIXCD_ERR_ARG = -103,
  KPIXCD_ERR_DECODE = -105,
  KPIXCD_ERR_NO_INFO = -305,  // a picture function was given no kpixcd_bs_info
  KPIXCD_ERR_NO_PICTURE = -306,
  KPIXCD_ERR_CSC = -307,
  KPIXCD_ERR_FORMAT = -2000
} kpixcd_err;

// How the frame data is laid out. Each decoder's create says which values it takes.
typedef enum kpixcd_variant {
  KPIXCD_VARIANT_START_CODES = 0,
  KPIXCD_VARIANT_LENGTHS = 2,  // units behind their lengths
  KPIXCD_VARIANT_SIZE = 3,     // the picture size, then such units
  KPIXCD_VARIANT_SIZE_AND_CONFIG = 4
} kpixcd_variant;

// How a picture is placed in the output. With none of these it is stretched over all of it.
typedef enum kpix_placement {
  KPIX_PLACE_FIT = 0x4,   // keep the aspect ratio, centred; the margins are not written
  KPIX_PLACE_FILL = 0x6,  // keep the aspect ratio, cropping the picture's edges
  // With KPIX_PLACE_FIT:
  KPIX_PLACE_TOP = 0x100,
  KPIX_PLACE_BOTTOM = 0x400,
  KPIX_PLACE_LEFT = 0x800,
  KPIX_PLACE_RIGHT = 0x2000,
  KPIX_PLACE_PACKED = 0x4000  // top left, and 16- and 32-bit RGB rows are as long as the placed width
} kpix_placement;

typedef struct kpixcd_param {
  int32_t width;  // the stream's size by its container; a larger decoded picture is cut to it
  int32_t height;
  int32_t options;  // kpix_placement bits
  int32_t dither;
} kpixcd_param;

typedef struct kpixcd_result {
  int32_t decoded_width;  // most decoders round these up to whole macroblocks
  int32_t decoded_height;
  int32_t decoded;  // 1
  int32_t placed_width;
  int32_t placed_height;
  int32_t x;
  int32_t y;
} kpixcd_result;

// What a decoder's picture function says of one unit of frame data.
typedef struct kpixcd_bs_info {
  int32_t complete;
  int32_t width;
  int32_t height;
  int32_t consumed;  // bytes
  int32_t extra[3];  // each decoder says what they hold
} kpixcd_bs_info;

// Fill `image` and allocate its uncleared planes, strides and rows rounded up to even. 0, KPIXCD_ERR_NOMEM,
// or KPIXCD_ERR_FORMAT for a format other than grey and planar Y, U, V (other than grey and RGB).
KPIX_API int kpixc_dbuf_alloc_yuv(int width, int height, int format, kimgp_image* image);
KPIX_API int kpixc_dbuf_alloc_rgb(int width, int height, int format, kimgp_image* image);
KPIX_API void kpixc_dbuf_free(kimgp_image* image);

typedef int (*kpixc_dbuf_alloc_fn)(int width, int height, int format, kimgp_image* image);
typedef void (*kpixc_dbuf_free_fn)(kimgp_image* image);

// A decoder. An instance is used by one thread at a time; `err`, `out` and `res` may be NULL, and no decoder
// calls `alloc`. Decode stops at the first complete intra picture and draws it into `out`, a YUV420 picture,
// with kpixcd_rsz; it gives 0 or a kpixcd_err. Delete ignores NULL and foreign pointers.
typedef void* (*kpixcd_create_fn)(int variant, int* err, kpixc_dbuf_alloc_fn alloc);
typedef int (*kpixcd_decode_fn)(void* instance, const kpix_frame* frame, kpixcd_param* param,
                                kimgp_image* out, kpixcd_result* res);
typedef void (*kpixcd_delete_fn)(void* instance);

// Cuts `decoded` to the stream's size and scales it into `out` as the options ask; both are YUV420. Changes
// `decoded`, and the options under KPIX_PLACE_PACKED. Fitting writes the placed rectangle into `res`, which
// may be NULL. 0, KPIXCD_ERR_ARG for an empty output, KPIXCD_ERR_DECODE when nothing could be drawn.
KPIX_API int kpixcd_rsz(kimgp_image* decoded, kpixcd_param* param, const kimgp_image* out,
                        kpixcd_result* res);

// A decoder's frame: uncleared 4:2:0 planes at multiples of 32 bytes, without padding between rows.
typedef struct kpixc_frmbuf {
  uint8_t* owned[3];
  uint8_t* plane[3];
  int32_t luma_stride;
  int32_t chroma_stride;
  int32_t width;
  int32_t height;
  int32_t chroma_width;
  int32_t chroma_height;
} kpixc_frmbuf;

KPIX_API int kpixc_frmbuf_alloc(kpixc_frmbuf* frame, int width, int height);  // 0 or -1
KPIX_API int kpixc_frmbuf_free(kpixc_frmbuf* frame);                          // clears the record; 0

KPIX_END_DECLS

#endif
