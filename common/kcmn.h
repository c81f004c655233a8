// Common services: aligned memory, fills, and codec identification. None of them keeps state.
#ifndef KCMN_H_
#define KCMN_H_

#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

// An uncleared block of n bytes at a multiple of 32, or NULL. Only kcmn_mfree_align32 may free it.
KPIX_API void* kcmn_malloc_align32(int n);
KPIX_API void kcmn_mfree_align32(void* block);  // NULL is ignored
// The same two under a second name.
KPIX_API void* kcmn_malloc_fast_align32(int n);
KPIX_API void kcmn_mfree_fast_align32(void* block);

// Fills with a repeated 32-bit word, in the processor's byte order.
KPIX_API void kcmn_mset_x128(void* dst, uint32_t word, int n);  // n rounded up to 128s, at least 128 bytes
KPIX_API void kcmn_mset_x64(void* dst, uint32_t word, int n);   // n rounded down to 128s
KPIX_API void kcmn_mset_x32(void* dst, uint32_t word, int n);   // n rounded down to 32s
// Exactly n bytes: whole steps of 64 (of 32) get the word, the rest its low byte.
KPIX_API void kcmn_mset_x64a(void* dst, uint32_t word, int n);
KPIX_API void kcmn_mset_x32ax4(void* dst, uint32_t word, int n);
KPIX_API void kcmn_mclr_x64(void* dst, int n);  // zeros; n is a multiple of 64

// Copies `count` rows of `len` bytes.
KPIX_API void kcmn_blk_mcpy(void* dst, const void* src, int dst_stride, int src_stride, int len, int count);

// For x of at least 1.
KPIX_API int kcmn_ceil_log2(int x);
KPIX_API int kcmn_floor_log2(int x);

// The kpix_codec_id of a fourcc (first character in the low byte) or WAVE format tag, or the unknown id of
// the kind asked for. kcmn_fcc2mt knows video, audio and subtitles; its unknown id is that of subtitles.
KPIX_API int kcmn_fcc2mt(int fcc);
KPIX_API int kcmn_fcc2mt_vid(int fcc);
KPIX_API int kcmn_fcc2mt_aud(int fcc);
KPIX_API int kcmn_fcc2mt_sub(int fcc);
KPIX_API int kcmn_fcc2mt_drm(int fcc);

// 1 when the n bytes begin a key frame of that codec, else 0. VC-1 and RealVideo frames always give 0.
KPIX_API int kcmn_is_vkeyfrm(int codec_id, const uint8_t* data, int n);

KPIX_END_DECLS

#endif
