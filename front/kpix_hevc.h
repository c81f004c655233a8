// The steps of the HEVC detail probe.
#ifndef KPIX_HEVC_H_
#define KPIX_HEVC_H_

#include "kpix/kcmn_bits.h"
#include "kpix/kpix.h"

KPIX_BEGIN_DECLS

// The HEVC detail bits of the sequence parameter set whose payload, after the NAL unit header, is at
// *payload.
KPIX_API kpix_detail_bits kpix_hevc_sps_dec(const uint8_t** payload, int len);

// A refill that drops emulation-prevention bytes and ends the data at a start code. refill_state starts at 0.
KPIX_API int kpix_hevc_bs_flush(kcmn_bsr* r, int nbytes);

// Passes the profile part and the level part of one layer of profile_tier_level().
KPIX_API void kpix_hevc_profile_tier_level(kcmn_bsr* r, int profile_present, int level_present);

// One ue(v) code; all ones when the data ends first.
KPIX_API uint32_t kpix_hevc_bs_read_ue(kcmn_bsr* r);

// 0 when the cache is empty or its next bit lies in a byte 0x80, else 1.
KPIX_API int bs_is_more_rbsp_data(const kcmn_bsr* r);

KPIX_END_DECLS

#endif
