// The entry points: the loop over NAL units, and the finished picture.
#include "vdec/h264/decoder.hpp"

#include "vdec/h264/k264td.h"

namespace kpix::h264 {
namespace {

// Takes a compressed frame as a run of NAL units, decodes them until a picture is complete, and
// hands that picture over filtered, cropped and placed. Units arrive either behind start codes or
// behind four-byte lengths; lengths are overwritten with start codes, so both forms go through the
// same reading of one unit. Parameter sets, the current slice and an unfinished picture live in
// the instance between units and between calls, which lets a picture's slices come in several
// calls. A second way in stops before a slice's macroblocks and exposes the instance's state
// there.
constexpr size_t kLengthSize = 4;
// A prefix and the one byte of a unit's header.
constexpr size_t kSmallestUnit = kLengthSize + 1;
constexpr uint32_t kStartCode = 1;
constexpr int kStretch = 2;  // placement options that neither fit nor fill

// kGoingOn means that a unit was read but the picture needs more. kSliceBegun stays between
// begin_unit and its callers: decode_unit goes on to the macroblocks and returns one of the
// others.
enum class Progress { kNoUnit, kFailed, kGoingOn, kSliceBegun, kPictureComplete };

bool read_other_unit(k264td_handle& decoder, int type) {
  kcmn_bsr& reader = decoder.reader;
  if (type == kNalSps || type == kNalPps) {
    // These point into the lists, where storing a new set may replace the one in use. They are
    // cleared before the unit is read, so they are null even when reading it fails.
    decoder.sps = nullptr;
    decoder.pps = nullptr;
  }
  switch (type) {
    case kNalSei: return k264td_vld_sei_data(&reader, &decoder) == 0;
    case kNalSps: return store_parameter_set(reader, decoder.sps_list);
    case kNalPps: return store_parameter_set(reader, decoder.pps_list);
    case kNalDelimiter: return k264td_vld_aud_data(&reader) == 0;
    case kNalFiller: return k264td_vld_filler_data(&reader) == 0;
    case kNalPrefix: return k264td_vld_prefix_nalu_rbsp(&reader, &decoder) == 0;
    default: return false;
  }
}

// Reads the first unit of `data`, short of a slice's macroblocks, and drops from `data` what it has taken.
// Bytes that may be rewritten are freed of emulation prevention bytes in place, so that a large frame is not
// held twice.
template <class Element>
Progress begin_unit(k264td_handle& decoder, std::span<Element>& data) {
  // Cleared before any return, so that a unit that fails does not leave `mb` looking ready to
  // decode.
  decoder.at_macroblock = false;
  kcmn_bsr& reader = decoder.reader;
  kcmn_bsr_init(&reader, data.data(), static_cast<int>(data.size()), k264td_bs_flush);
  reader.refill_state = 0;
  k264td_bs_remove_trailing_zero_byte(&reader);
  if (KPIX_ROAD(h264_start_code, k264td_bs_annexb_to_ebsp)(&reader) != 0) return Progress::kNoUnit;
  // `data` now starts at the unit's header byte; reader.last is inclusive, hence the + 1. Other
  // units are not cut off `data` after reading: the next call searches on from here for the
  // following start code.
  data = data.subspan(reader.cur - reader.start, reader.last + 1 - reader.cur);

  k264td_nal_hdr nal;
  if (k264td_vld_head_nal(&reader, &nal) != 0) return Progress::kFailed;
  if (nal.nal_unit_type != kNalSlice && nal.nal_unit_type != kNalIdrSlice) {
    return read_other_unit(decoder, nal.nal_unit_type) ? Progress::kGoingOn : Progress::kFailed;
  }

  // The entropy decoders load whole words, so a slice is freed of emulation prevention bytes beforehand.
  uint8_t* writable = nullptr;
  // The byte after the header, where the payload begins. For const bytes this stays null, and
  // extract_unit turns to `unescaped` if it has to remove anything.
  if constexpr (!std::is_const_v<Element>) writable = data.data() + 1;
  const Unit unit = KPIX_ROAD(h264_unit, extract_unit)(data.subspan(1), writable, decoder.unescaped);
  // unit.size counts the bytes before removal, so it can exceed the payload's length. The slice
  // must be dropped here, since its bytes may have been rewritten and should not be searched
  // again.
  data = data.subspan(1 + unit.size);
  // The reader now points into the payload, which may be the caller's own bytes, so they have to
  // outlive the slice's decoding.
  kcmn_bsr_init(&reader, unit.payload.data(), static_cast<int>(unit.payload.size()), nullptr);
  return begin_slice(decoder, nal) ? Progress::kSliceBegun : Progress::kFailed;
}

Progress decode_unit(k264td_handle& decoder, std::span<uint8_t>& data) {
  if (const Progress progress = begin_unit(decoder, data); progress != Progress::kSliceBegun) return progress;
  const bool decoded = KPIX_ROAD(h264_macroblocks, decode_macroblocks)(decoder);
  decoder.at_macroblock = false;
  if (!decoded) return Progress::kFailed;
  return decoder.picture.mbs_left == 0 ? Progress::kPictureComplete : Progress::kGoingOn;
}

// Running out of units is not an error, only a picture still unfinished. kNoUnit and kFailed both
// count as decoding errors here.
int result_of_units(Progress progress) {
  if (progress == Progress::kGoingOn) return KPIXCD_ERR_NO_PICTURE;
  return progress == Progress::kPictureComplete ? KPIXCD_OK : KPIXCD_ERR_DECODE;
}

// No start code at all ends in KPIXCD_ERR_DECODE, but finding none after at least one good unit
// gives KPIXCD_ERR_NO_PICTURE, because the data has merely been used up.
int decode_byte_stream(k264td_handle& decoder, std::span<uint8_t> data) {
  if (data.size() < kSmallestUnit) return KPIXCD_ERR_NO_PICTURE;
  Progress progress = decode_unit(decoder, data);
  while (progress == Progress::kGoingOn) {
    progress = decode_unit(decoder, data);
    if (progress == Progress::kNoUnit) return KPIXCD_ERR_NO_PICTURE;
  }
  return result_of_units(progress);
}

int decode_length_prefixed(k264td_handle& decoder, std::span<uint8_t> data) {
  Progress progress = Progress::kGoingOn;
  while (progress == Progress::kGoingOn && data.size() >= kSmallestUnit) {
    const uint32_t length = load_be<uint32_t>(data.data());
    // The loop's condition keeps the subtraction from wrapping. With 10 bytes left, lengths 1 to 6
    // are accepted.
    if (length < 1 || length > data.size() - kLengthSize) return KPIXCD_ERR_FORMAT;
    // This changes the caller's buffer, so the same frame cannot be read by its lengths a second
    // time.
    store_be<uint32_t>(data.data(), kStartCode);
    std::span<uint8_t> unit = data.first(kLengthSize + length);
    // Advanced before decoding, because decode_unit moves `unit` and may rewrite its bytes. A
    // remainder shorter than kSmallestUnit is ignored.
    data = data.subspan(unit.size());
    progress = decode_unit(decoder, unit);
  }
  return result_of_units(progress);
}

int finish_picture(k264td_handle& decoder, kpixcd_param* param, kimgp_image* out, kpixcd_result* res) {
  constexpr int kCropUnit = 2;
  const Picture& picture = decoder.picture;
  const k264td_sps& sps = *decoder.sps;
  const int full_width = picture.mb_width * kMacroblockSize;
  const int full_height = picture.mb_height * kMacroblockSize;
  // Offsets count pairs of luma samples, as chroma has half the resolution both ways. A picture of
  // 68 macroblock rows is 1088 high, and a bottom offset of 4 leaves 1080.
  const int left = kCropUnit * sps.frame_crop_left_offset, top = kCropUnit * sps.frame_crop_top_offset;
  int width = full_width - left - kCropUnit * sps.frame_crop_right_offset;
  int height = full_height - top - kCropUnit * sps.frame_crop_bottom_offset;
  if (width < 1 || height < 1) return KPIXCD_ERR_DECODE;

  // The last slice's filter settings serve the whole picture, so no row can be filtered earlier.
  if (decoder.slice.disable_deblocking_filter_idc != kFilterNothing) {
    KPIX_ROAD(h264_deblock, deblock)(picture, decoder.slice, *decoder.pps);
  }
  if (out && decoder.frame_packing != 0) {
    (decoder.frame_packing == kSideBySide ? width : height) /= 2;
    param->options = kStretch;
  }
  // The spare rows above the picture are skipped by adding kMargin to the top.
  return deliver_picture(picture.frame.picture(width, height, left, top + Picture::kMargin), full_width,
                         full_height, param, out, res);
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

void* k264td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  void* instance = create_decoder<k264td_handle>(variant >= 0 && variant <= KPIXCD_VARIANT_LENGTHS, err);
  if (auto* decoder = handle_cast<k264td_handle>(instance)) {
    // Every accepted variant other than start codes means length prefixes.
    decoder->length_prefixed = variant != KPIXCD_VARIANT_START_CODES;
  }
  return instance;
}

int k264td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  auto* decoder = handle_cast<k264td_handle>(instance);
  const std::span<uint8_t> data = frame_bytes(frame, param);
  if (!decoder || data.empty()) return KPIXCD_ERR_ARG;
  decoder->pictures_begun = 0;
  const int result =
      decoder->length_prefixed ? decode_length_prefixed(*decoder, data) : decode_byte_stream(*decoder, data);
  // An unfinished picture stays open so that the next call can add slices to it; any other result
  // ends it, so slices of a later frame do not continue a broken one.
  if (result != KPIXCD_ERR_NO_PICTURE) decoder->picture.mbs_left = 0;
  return result == KPIXCD_OK ? finish_picture(*decoder, param, out, res) : result;
}

// Reads any units before the first slice, then stops at that slice's first macroblock. Returns how
// many bytes were taken, so the next unit is searched for from `data` plus that number. The parts
// point into the instance and change with its next use.
int k264td_begin_slice(k264td_handle* instance, const uint8_t* data, int len, k264td_slice_parts* parts) {
  auto* decoder = handle_cast<k264td_handle>(instance);
  if (!decoder || !parts) return kRefused;
  decoder->pictures_begun = 0;
  Bytes rest = bytes_of(data, len);
  Progress progress = Progress::kGoingOn;
  while (progress == Progress::kGoingOn) progress = begin_unit(*decoder, rest);
  if (progress != Progress::kSliceBegun) return kRefused;
  const Picture& picture = decoder->picture;
  *parts = {.reader = &decoder->reader,
            .sps = decoder->sps,
            .pps = decoder->pps,
            .header = &decoder->slice,
            .mb = &decoder->mb,
            .mb_info = picture.info.data(),
            .picture = picture.frame.picture(picture.frame.width, picture.mb_height * kMacroblockSize, 0,
                                             Picture::kMargin)};
  return static_cast<int>(rest.data() - data);
}

void k264td_delete(void* instance) { delete_handle<k264td_handle>(instance); }
