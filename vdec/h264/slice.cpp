// One slice: the picture that it belongs to, and the loop over its macroblocks (ITU-T H.264, 7.3.4).
#include "vdec/h264/decoder.hpp"

namespace kpix::h264 {
namespace {

// In a sequence of frames alone a map unit is one macroblock, which lets enter_picture take the
// height in map units as a height in macroblocks.
bool is_supported(const k264td_sps& sps) {
  return sps.frame_mbs_only_flag && sps.chroma_format_idc == 1 && !sps.qpprime_y_zero_transform_bypass_flag;
}

bool select_parameter_sets(k264td_handle& decoder) {
  // A slice that names the current set again keeps the sets and the scaling already chosen.
  // Otherwise they change only after both sets are found and supported, so a refusal leaves the
  // earlier choice whole.
  if (decoder.pps && decoder.pps->pic_parameter_set_id == decoder.slice.pic_parameter_set_id) return true;
  const k264td_pps* pps = k264td_pps_get(decoder.pps_list, decoder.slice.pic_parameter_set_id);
  const k264td_sps* sps = pps ? k264td_sps_get(decoder.sps_list, pps->seq_parameter_set_id) : nullptr;
  if (!sps || !is_supported(*sps)) return false;
  decoder.sps = sps;
  decoder.pps = pps;
  decoder.scaling.select(*sps, *pps);
  return true;
}

bool resize(Picture& picture, int mb_width, int mb_height) {
  // The size stays zero until every allocation has succeeded. After a failure the next slice
  // therefore finds another size and allocates again.
  picture.mb_width = picture.mb_height = 0;
  const int width = mb_width * kMacroblockSize, height = mb_height * kMacroblockSize;
  if (picture.frame.allocate(width, height, Picture::kMargin) != KPIXCD_OK ||
      !picture.info.resize_for_overwrite(mb_width * mb_height) ||
      !picture.borders.resize_for_overwrite(mb_width)) {
    return false;
  }
  for (const int plane : {0, 1, 2}) {
    const uint8_t* first_row = plane == 0 ? picture.luma(0, 0) : picture.chroma(plane, 0, 0);
    std::memset(picture.frame.plane[plane], 0, first_row - picture.frame.plane[plane]);
  }
  picture.mb_width = mb_width;
  picture.mb_height = mb_height;
  return true;
}

// A slice that does not fit the picture in progress begins another.
bool enter_picture(k264td_handle& decoder) {
  Picture& picture = decoder.picture;
  const int mb_width = decoder.sps->pic_width_in_mbs_minus1 + 1;
  const int mb_height = decoder.sps->pic_height_in_map_units_minus1 + 1;
  const uint32_t first = decoder.slice.first_mb_in_slice;
  // Must precede the use of first as an index into info. The product is taken in 64 bits, so it
  // cannot overflow.
  if (first >= int64_t{mb_width} * mb_height) return false;
  const bool same_size = mb_width == picture.mb_width && mb_height == picture.mb_height;
  // Slice 0 in info marks a macroblock that is not decoded yet. A first address that is already
  // taken thus begins another picture, even while macroblocks are left.
  if (same_size && picture.mbs_left > 0 && picture.info[first].slice == 0) return true;

  if (++decoder.pictures_begun > kMaxPicturesBegun) return false;
  if (!same_size && !resize(picture, mb_width, mb_height)) return false;
  std::fill(picture.info.begin(), picture.info.end(), k264td_mb_info{});
  picture.slice_groups.clear();
  picture.mbs_left = picture.mb_count();
  decoder.mb = {};
  return true;
}

void start_entropy_decoder(k264td_handle& decoder) {
  if (decoder.pps->entropy_coding_mode_flag) {
    k264td_cabac_set(&decoder.reader, &decoder.cabac);
    k264td_cabac_state_init(&decoder.cabac, kSliceI, decoder.mb.qp, 0);
  } else {
    decoder.cavlc.bits = continue_reading(decoder.reader);
    const Bytes unit = decoder.cavlc.bits.bytes();
    // Position of the last set bit, counted from the start of the unit. With 10 bytes and a last
    // byte of 0x28 there are 3 trailing zeros, so it is 79 - 3 = 76.
    decoder.stop_bit = unit.size() * 8 - 1 - std::countr_zero(unit.back());
    decoder.cavlc_room.bytes = unit.size();
    decoder.cavlc_room.base = 0;
  }
}

}  // namespace

bool begin_slice(k264td_handle& decoder, const k264td_nal_hdr& nal) {
  k264td_slice_hdr& slice = decoder.slice;
  // The header is read in parts because its beginning names the parameter sets, and these decide
  // how the rest is read.
  if (k264td_vld_head_slice_beg(&decoder.reader, &slice) != 0 || slice.slice_type != kSliceI) return false;
  if (!select_parameter_sets(decoder)) return false;
  if (k264td_vld_head_slice_mid(&decoder, &decoder.reader, decoder.sps, decoder.pps, &nal, &slice) != 0) {
    return false;
  }
  k264td_vld_head_slice_end(&decoder, decoder.sps, decoder.pps, &slice);
  const int qp = kMiddleQp + decoder.pps->pic_init_qp_minus26 + slice.slice_qp_delta;
  // enter_picture goes before k264td_fmo_init, which relies on the picture's size and on the old
  // map being cleared.
  if (qp != clip_qp(qp) || !enter_picture(decoder) || k264td_fmo_init(&decoder, decoder.pps) != 0) {
    return false;
  }

  k264td_mb_ctx& mb = decoder.mb;
  // Slices count from 1, as 0 means not decoded.
  ++mb.slice;
  mb.qp = qp;
  mb.address = static_cast<int>(slice.first_mb_in_slice);
  mb.x = mb.address % decoder.picture.mb_width;
  mb.y = mb.address / decoder.picture.mb_width;
  start_entropy_decoder(decoder);
  decoder.at_macroblock = true;
  return true;
}

bool decode_macroblocks(k264td_handle& decoder) {
  k264td_mb_ctx& mb = decoder.mb;
  const bool cabac = decoder.pps->entropy_coding_mode_flag;
  int more = 0;
  do {
    more = cabac ? k264td_cabac_mb(&decoder, &mb, nullptr) : k264td_vld_mb(&decoder, &mb, nullptr);
    // Prediction comes before k264td_fmo_next_mb, which moves mb on to another address.
    if (more < 0 || k264td_pred_intra(&decoder, &mb) != 0) return false;
    k264td_fmo_next_mb(&decoder, &mb);
  } while (more && mb.address < decoder.picture.mb_count());
  // Without CABAC, running out of macroblocks while the slice still claims more is a failure.
  return cabac || !more;
}

KPIX_ROAD_ENTRY(h264_macroblocks, decode_macroblocks);

}  // namespace kpix::h264
