// The modes of a macroblock (RFC 6386, 11 and 19.3).
#include "vdec/vp8/decoder.hpp"
#include "vdec/vp8/tables.hpp"

namespace kpix::vp8 {

// The modes of the subblocks above and to the left choose the probabilities, so both contexts are
// written for every luma mode, or the next macroblocks would read with the wrong ones.
void read_key_modes(Decoder& decoder) {
  const kvp8td_frame_hdr& hdr = decoder.hdr;
  kvp8td_mode_info& modes = decoder.mb.modes;
  auto& above = decoder.columns[decoder.mb.x].contexts.b_modes;
  auto& left = decoder.mb.left.b_modes;
  // A local copy does the reading. Its position counts only once it is stored back at the end, so
  // no return may come before that.
  BoolDecoder reader = decoder.readers.modes;

  modes.segment_id = hdr.seg_update_map ? reader.tree<kSegmentTree>(hdr.seg_tree_prob) : 0;
  modes.skip = hdr.mb_no_coeff_skip && reader.read(hdr.prob_skip_false);
  modes.y_mode = reader.tree<kKeyLumaTree>(hdr.kf_ymode_prob);
  if (modes.y_mode == KVP8T_B_PRED) {
    for (int y = 0; y < 4; ++y) {
      uint8_t mode = left[y];
      for (int x = 0; x < 4; ++x) {
        // `mode` carries the left neighbour along the row, and above[x] is replaced at once, so
        // the next row finds this one above it.
        mode = reader.tree<kSubblockTree>(hdr.kf_bmode_prob[above[x]][mode]);
        modes.b_modes[4 * y + x] = above[x] = mode;
      }
      left[y] = mode;
    }
  } else {
    static constexpr uint8_t kImplied[] = {KVP8T_B_DC_PRED, KVP8T_B_VE_PRED, KVP8T_B_HE_PRED,
                                           KVP8T_B_TM_PRED};
    // Indexed by the luma mode itself, so the four whole-block modes must be numbered 0 to 3 in
    // this order.
    const uint8_t implied = kImplied[modes.y_mode];
    std::memset(modes.b_modes, implied, sizeof modes.b_modes);
    std::memset(above, implied, sizeof above);
    std::memset(left, implied, sizeof left);
  }
  modes.uv_mode = reader.tree<kChromaTree>(hdr.kf_uv_mode_prob);
  decoder.readers.modes = reader;
}

// 16.1.
void read_inter_frame_modes(Decoder& decoder) {
  const auto read = [&](const int8_t* tree, const uint8_t* probs) {
    return static_cast<uint8_t>(kvp8td_treed_read(&decoder.readers.modes, tree, probs));
  };
  const kvp8td_entropy_ctx& fc = decoder.hdr.fc;
  kvp8td_mode_info& modes = decoder.mb.modes;
  modes.y_mode = read(kLumaTree, fc.ymode_prob);
  if (modes.y_mode == KVP8T_B_PRED) {
    // These probabilities do not depend on the neighbours, so no contexts are consulted.
    for (uint8_t& mode : modes.b_modes) mode = read(kSubblockTree, fc.bmode_prob);
  }
  modes.uv_mode = read(kChromaTree, fc.uv_mode_prob);
}

}  // namespace kpix::vp8
