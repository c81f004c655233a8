// Callers are compiled against these layouts, so they never change. Each pair is 32-bit ARM, then x86-64.
#include "common/kcmn_bits.h"
#include "front/kpix.h"

namespace {

// Picks by pointer size alone, so any target with 8-byte pointers takes the second number. An
// assertion with one plain number holds on both targets.
constexpr size_t on(size_t pointers_of_32_bits, size_t pointers_of_64_bits) {
  return sizeof(void*) == 4 ? pointers_of_32_bits : pointers_of_64_bits;
}

// The gaps between offsets fix the array lengths too. From 24 to 168 is room for four video
// descriptors of 36 bytes, and from 168 to 232 for four pictures of 16. The 704 or 896 bytes up to
// txt hold sixteen audio descriptors of 44 or 56. A longer array would move every field after it.
static_assert(offsetof(kpix_details, picture_count) == 4 && offsetof(kpix_details, audio_count) == 8);
static_assert(offsetof(kpix_details, text_count) == 12 && offsetof(kpix_details, duration) == 16);
static_assert(offsetof(kpix_details, vid) == 24 && offsetof(kpix_details, img) == 168);
static_assert(offsetof(kpix_details, aud) == 232 && offsetof(kpix_details, txt) == on(936, 1128));
static_assert(offsetof(kpix_details, media_type) == on(1384, 1768));
static_assert(offsetof(kpix_details, tags) == on(1388, 1776));
static_assert(offsetof(kpix_details, vendor) == on(1392, 1784));
static_assert(offsetof(kpix_details, protection) == on(1456, 1848));
static_assert(sizeof(kpix_details) == on(1464, 1856));

static_assert(sizeof(kpix_vid_desc) == 36 && offsetof(kpix_vid_desc, detail) == 32);
static_assert(sizeof(kpix_img_info) == 16 && offsetof(kpix_img_info, flag) == 12);
// The name spans 16 or 24 bytes, the size asserted below for kpix_tag_text. On x86-64 the record
// is padded from 52 to 56, a multiple of the 8-byte pointer alignment.
static_assert(offsetof(kpix_aud_desc, language) == 20 && offsetof(kpix_aud_desc, name) == 24);
static_assert(offsetof(kpix_aud_desc, detail) == on(40, 48) && sizeof(kpix_aud_desc) == on(44, 56));
static_assert(offsetof(kpix_txt_desc, language) == 4 && offsetof(kpix_txt_desc, name) == 8);
static_assert(offsetof(kpix_txt_desc, reserved) == on(24, 32) && sizeof(kpix_txt_desc) == on(28, 40));

// No offset here depends on the pointer size. The 64 bytes are also the distance from vendor to
// protection in kpix_details, 1456 - 1392.
static_assert(offsetof(kmp4fd_vndtag, kaut) == 4 && offsetof(kmp4fd_vndtag, kcid) == 8);
static_assert(offsetof(kmp4fd_vndtag, reserved) == 16 && offsetof(kmp4fd_vndtag, spherical) == 32);
static_assert(offsetof(kmp4fd_vndtag, kaut_a) == 36 && offsetof(kmp4fd_vndtag, kaut_b) == 40);
static_assert(offsetof(kmp4fd_vndtag, krfr) == 44 && offsetof(kmp4fd_vndtag, kclk) == 48);
static_assert(offsetof(kmp4fd_vndtag, creation_ms) == 56 && sizeof(kmp4fd_vndtag) == 64);

static_assert(offsetof(kpix_tag_text, length) == 4 && offsetof(kpix_tag_text, data) == 8);
static_assert(offsetof(kpix_tag_text, reserved) == on(12, 16) && sizeof(kpix_tag_text) == on(16, 24));

// A cover and a frame begin as a block of bytes does, so that the front end can hand either on as one.
template <class Record>
constexpr bool begins_as_a_block(size_t size_on_32_bits, size_t size_on_64_bits) {
  // Compares with kpix_bitb itself, so a field moved there but not in Record stops the build.
  return offsetof(Record, reserved) == offsetof(kpix_bitb, reserved) &&
         offsetof(Record, size) == offsetof(kpix_bitb, size) &&
         sizeof(Record) == on(size_on_32_bits, size_on_64_bits);
}
// The template only asks for equality with kpix_bitb; these numbers pin the block itself.
static_assert(offsetof(kpix_bitb, reserved) == on(4, 8) && offsetof(kpix_bitb, size) == on(8, 16));
static_assert(offsetof(kpix_bitb, type) == on(16, 24) && sizeof(kpix_bitb) == on(24, 32));
static_assert(begins_as_a_block<kpix_tag_pic>(88, 96) && offsetof(kpix_tag_pic, type) == on(16, 24));
static_assert(begins_as_a_block<kpix_frame>(88, 96) && offsetof(kpix_frame, codec_id) == on(16, 24));

// Before year there is room for nine texts, 9 * 16 = 144 or 9 * 24 = 216. After pictures begins
// there is room for sixteen covers, 16 * 88 = 1408 or 16 * 96 = 1536.
static_assert(offsetof(kpix_tags, year) == on(144, 216) && offsetof(kpix_tags, track) == on(148, 220));
static_assert(offsetof(kpix_tags, track_total) == on(152, 224) && offsetof(kpix_tags, disc) == on(156, 228));
static_assert(offsetof(kpix_tags, compilation) == on(160, 232));
static_assert(offsetof(kpix_tags, picture_count) == on(164, 236));
static_assert(offsetof(kpix_tags, pictures) == on(168, 240) && sizeof(kpix_tags) == on(1576, 1776));

// 32-bit ARM aligns 64-bit integers to eight bytes as x86-64 does, so records without pointers
// agree on both.
static_assert(offsetof(kpix_request, time) == 8 && offsetof(kpix_request, options) == 16);
static_assert(sizeof(kpix_request) == 24);
static_assert(sizeof(kpixcd_param) == 16 && offsetof(kpixcd_param, dither) == 12);
static_assert(sizeof(kpixcd_result) == 28 && offsetof(kpixcd_result, y) == 24);
static_assert(sizeof(kpixcd_bs_info) == 28);

// Counted in pointer-sized slots, query is slot 8, user starts at slot 9 and the table ends after
// 17. The context entry is slot 13, 52 / 4 or 104 / 8, which is user[4].
static_assert(offsetof(kcmn_fal_ops, query) == on(32, 64) && offsetof(kcmn_fal_ops, user) == on(36, 72));
static_assert(offsetof(kcmn_fal_ops, user[KCMN_FAL_CONTEXT]) == on(52, 104));
static_assert(sizeof(kcmn_fal_ops) == on(68, 136));
static_assert(offsetof(kcmn_fal_mem_src, size) == on(8, 16) && sizeof(kcmn_fal_mem_src) == on(16, 24));
static_assert(sizeof(kcmn_bsr) == on(32, 56));

static_assert(offsetof(kpix_file_region, offset) == 8 && sizeof(kpix_file_region) == 24);
static_assert(offsetof(kpix_idx_entry, time) == 8 && sizeof(kpix_idx_entry) == 16);

// All growth on x86-64 lies between plane and fmt: 16 bytes, as four pointers add. Later fields
// keep that same shift.
static_assert(offsetof(kimgp_image, plane) == 64 && offsetof(kimgp_image, fmt) == on(96, 112));
static_assert(offsetof(kimgp_image, csc_std) == on(112, 128) &&
              offsetof(kimgp_image, rsz_mode) == on(116, 132));
static_assert(sizeof(kimgp_image) == on(176, 192));
static_assert(offsetof(kpixc_frmbuf, luma_stride) == on(24, 48) && sizeof(kpixc_frmbuf) == on(48, 72));

}  // namespace
