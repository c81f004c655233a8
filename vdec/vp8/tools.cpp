// The exported steps of the decoder.
#include "platform/targets.hpp"
#include "vdec/vp8/decoder.hpp"
#include "vdec/vp8/tables.hpp"

using namespace kpix;
using namespace kpix::vp8;

namespace {

// Reads with the caller's record.
class BorrowedReader : public BoolDecoder {
 public:
  // The record is copied in here and copied back by the destructor. A temporary therefore updates
  // the caller's record at the end of its statement, after the result has been computed.
  explicit BorrowedReader(kvp8td_bool_dec* state) : BoolDecoder(*state), state_(state) {}
  // Two copies would both write to the same record, and the later one would undo the other's
  // progress.
  BorrowedReader(const BorrowedReader&) = delete;
  ~BorrowedReader() { *state_ = *this; }

 private:
  kvp8td_bool_dec* state_;
};

// Walks the tree at compile time. A positive entry is the index of the next pair, and any other is
// a negated token, so 0 is token 0 and not the root. The first bit ends up highest: the path 1, 1,
// 0 gives value 6 and length 3.
constexpr kvp8td_token_codes tree2tok(const int8_t* tree, kvp8td_token_codes codes = {}, int node = 0,
                                      int value = 0, int length = 0) {
  for (int bit = 0; bit < 2; ++bit) {
    if (const int entry = tree[node + bit]; entry > 0) {
      codes = tree2tok(tree, codes, entry, 2 * value + bit, length + 1);
    } else {
      codes.at[-entry] = {2 * value + bit, length + 1};
    }
  }
  return codes;
}

void finish_unfiltered(Decoder& decoder, bool has_residual) {
  prepare_levels(decoder, 0);
  finish_macroblock(decoder, has_residual);
}

}  // namespace

constinit const kvp8td_token_codes kvp8td_coef_encodings = tree2tok(kTokenTree);
constinit const kvp8td_token_codes kvp8td_bmode_encodings = tree2tok(kSubblockTree);
constinit const kvp8td_token_codes kvp8td_ymode_encodings = tree2tok(kLumaTree);
constinit const kvp8td_token_codes kvp8td_kf_ymode_encodings = tree2tok(kKeyLumaTree);
constinit const kvp8td_token_codes kvp8td_uv_mode_encodings = tree2tok(kChromaTree);

// The tables above are constant-initialised, so nothing is left to do at run time.
void kvp8td_coef_tree_initialize() {}
void kvp8td_entropy_mode_init() {}

// The refill callback is ignored.
void kvp8td_bs_init(kvp8td_bool_dec* reader, const uint8_t* data, int len, kcmn_bsr_refill_fn) {
  *reader = BoolDecoder(bytes_of(data, len));
}

void kvp8td_bool_decoder_fill(kvp8td_bool_dec* reader) { BorrowedReader(reader).load(); }

int kvp8td_decode_bool(kvp8td_bool_dec* reader, int prob) {
  return BorrowedReader(reader).read(static_cast<uint8_t>(prob));
}

uint32_t kvp8td_decode_value(kvp8td_bool_dec* reader, int n) { return BorrowedReader(reader).literal(n); }

// A node is the index of a pair of entries, so half of it selects the probability. With the tree
// {0, 2, -1, -2}, the bools 1 and 0 lead to entry 2, then to -1, and give token 1.
int kvp8td_treed_read(kvp8td_bool_dec* reader, const int8_t* tree, const uint8_t* probs) {
  int node = 0;
  do {
    node = tree[node + kvp8td_decode_bool(reader, probs[node / 2])];
  } while (node > 0);
  return -node;
}

int kvp8td_get_delta_q(kvp8td_bool_dec* reader, int previous, int* changed) {
  const int delta = BorrowedReader(reader).optional_signed(kDeltaBits);
  // Sets the flag but does not clear it, so one flag can gather the changes of several calls. The
  // caller has to clear it first.
  if (delta != previous) *changed = 1;
  return delta;
}

void kvp8td_setup_intra_recon(const kpixc_frmbuf* frame) {
  constexpr int kCornerAndRight = 5;
  for (int k = 0; k < 3; ++k) {
    const ptrdiff_t stride = k ? frame->chroma_stride : frame->luma_stride;
    uint8_t* left = frame->plane[k] - 1;
    // Starts at the corner, one sample left of the row above, and runs four samples past the
    // picture's width. The buffer needs that margin, and a column to the left.
    std::fill_n(left - stride, (k ? frame->chroma_width : frame->width) + kCornerAndRight, kAboveBorder);
    for (int y = 0; y < (k ? frame->chroma_height : frame->height); ++y) left[y * stride] = kLeftBorder;
  }
}

void kvp8td_setup_token_decoder(kvp8td_handle* inst, const uint8_t* partitions, kvp8td_bool_dec* tmp) {
  const uint8_t* end = inst->readers.modes.end;
  // A start beyond the end is moved to the end, which gives an empty range and not a negative
  // length.
  read_partitions(*inst, Bytes(std::min(partitions, end), end));
  *tmp = inst->readers.tokens[0];
}

void kvp8td_kfread_modes(kvp8td_handle* inst, kvp8td_mode_info* mi) {
  read_key_modes(*inst);
  *mi = inst->mb.modes;
}

void kvp8td_read_mb_modes_intra(kvp8td_handle* inst, kvp8td_mode_info* mi) {
  // Segment and skip flag are not read here, so the copy carries those that the instance already
  // holds.
  read_inter_frame_modes(*inst);
  *mi = inst->mb.modes;
}

int kvp8td_dec_coeff(kvp8td_handle* inst) { return read_tokens(*inst); }
// The work argument is ignored here and below; the instance's own macroblock is used.
void kvp8td_itdq(kvp8td_handle* inst, kvp8td_mb_work*) { transform_macroblock(*inst); }
// The instance's x and y must be set before this call.
void kvp8td_setup_mb(kvp8td_handle* inst) { inst->mb.place = place_of(*inst, inst->mb.x, inst->mb.y); }
void kvp8td_pred_intra(kvp8td_handle* inst, kvp8td_mb_work*) { finish_unfiltered(*inst, true); }
void kvp8td_dec_ipred_non_coef(kvp8td_handle* inst) { finish_unfiltered(*inst, false); }

int kvp8td_dec_frm(kvp8td_handle* inst, kvp8td_mb_work*) {
  prepare_levels(*inst, 0);
  decode_macroblocks(*inst);
  return 0;
}

void kvp8td_init_loop_filt(kvp8td_handle* inst) { prepare_limits(*inst); }

void kvp8td_loop_filt_frame(kvp8td_handle* inst, int level) {
  // A negative level counts as 0. The levels must be prepared before the filter runs.
  prepare_levels(*inst, std::clamp(level, 0, kMaxLevel));
  KPIX_ROAD(vp8_filter_frame, filter_frame)(*inst);
}
