// Callers are compiled against these layouts, so they never change.
#include "common/kcmn_bits.h"
#include "front/kpix.h"

namespace {

constexpr size_t on(size_t pointers_of_32_bits, size_t pointers_of_64_bits) {
  return sizeof(void*) == 4 ? pointers_of_32_bits : pointers_of_64_bits;
}

static_assert(sizeof(kpix_details) == on(1464, 1856));
static_assert(offsetof(kpix_details, duration) == 16 && offsetof(kpix_details, vid) == 24);
static_assert(offsetof(kpix_details, img) == 168 && offsetof(kpix_details, aud) == 232);
static_assert(offsetof(kpix_details, txt) == on(936, 1128));
static_assert(offsetof(kpix_details, media_type) == on(1384, 1768));
static_assert(offsetof(kpix_details, tags) == on(1388, 1776));
static_assert(offsetof(kpix_details, vendor) == on(1392, 1784));
static_assert(offsetof(kpix_details, protection) == on(1456, 1848));
static_assert(sizeof(kpix_vid_desc) == 36 && sizeof(kpix_img_info) == 16);
static_assert(sizeof(kpix_aud_desc) == on(44, 56) && offsetof(kpix_aud_desc, detail) == on(40, 48));
static_assert(sizeof(kpix_txt_desc) == on(28, 40) && offsetof(kpix_txt_desc, name) == 8);
static_assert(sizeof(kmp4fd_vndtag) == 64 && offsetof(kmp4fd_vndtag, spherical) == 32);

static_assert(sizeof(kpix_tag_text) == on(16, 24) && offsetof(kpix_tag_text, data) == 8);
static_assert(sizeof(kpix_bitb) == on(24, 32) && offsetof(kpix_bitb, type) == on(16, 24));
static_assert(sizeof(kpix_tag_pic) == on(88, 96) && sizeof(kpix_frame) == on(88, 96));
static_assert(sizeof(kpix_tags) == on(1576, 1776) && offsetof(kpix_tags, pictures) == on(168, 240));

static_assert(sizeof(kpix_request) == 24 && offsetof(kpix_request, options) == 16);
static_assert(sizeof(kpixcd_param) == 16 && sizeof(kpixcd_result) == 28 && sizeof(kpixcd_bs_info) == 28);
static_assert(sizeof(kcmn_fal_ops) == on(68, 136));
static_assert(offsetof(kcmn_fal_ops, user[KCMN_FAL_CONTEXT]) == on(52, 104));
static_assert(sizeof(kcmn_fal_mem_src) == on(16, 24) && sizeof(kcmn_bsr) == on(32, 56));
static_assert(sizeof(kpix_file_region) == 24 && sizeof(kpix_idx_entry) == 16);
static_assert(sizeof(kimgp_image) == on(176, 192) && offsetof(kimgp_image, fmt) == on(96, 112));
static_assert(sizeof(kpixc_frmbuf) == on(48, 72));

}  // namespace
