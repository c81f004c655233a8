// The exported forms of the decoder's stages.
#include "platform/targets.hpp"
#include "vdec/mpeg4/decoder.hpp"
#include "vdec/mpeg4/dequantise.hpp"
#include "vdec/support/block_transform.hpp"
#include "vdec/support/borrowed_bits.hpp"

using namespace kpix;
using namespace kpix::mpeg4;

namespace {

// Runs read(decoder, bits) on an instance's reader.
template <class Read>
int with_bits(void* instance, Read read) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return kMalformed;
  BorrowedBits bits(&decoder->bsr);
  return read(*decoder, bits);
}

using HeaderReader = ReadResult (*)(BitReader&, Headers&);

int run_header_reader(void* instance, HeaderReader read) {
  return with_bits(instance, [&](Decoder& decoder, BitReader& bits) { return read(bits, decoder.headers); });
}

int run_picture_reader(void* instance, HeaderReader read) {
  // The header has to be accepted before vop_coded means anything. A picture marked as not coded
  // is accepted without begin_picture being run for it.
  if (run_header_reader(instance, read) != kAccepted) return kMalformed;
  Decoder& decoder = *handle_cast<Decoder>(instance);
  return !decoder.headers.vop_coded || decoder.begin_picture() == KPIXCD_OK ? kAccepted : kMalformed;
}

bool is_in_frame(const Decoder& decoder, const Macroblock& mb) {
  return mb.mb_x < decoder.mb_width() && mb.mb_y < decoder.mb_height();
}

int run_macroblock_reader(void* instance, Macroblock& mb, decltype(read_macroblock)* read) {
  return with_bits(instance, [&](Decoder& decoder, BitReader& bits) {
    // The number has to agree with the coordinates: with 11 macroblocks to a row, column 3 of row
    // 2 must be number 25.
    if (!is_in_frame(decoder, mb) || mb.mb_no != mb.mb_y * decoder.mb_width() + mb.mb_x) return kDamaged;
    // The partitioned reader runs only when the partition store has one entry for each macroblock
    // of the picture.
    if (read == read_partitioned_macroblock && decoder.partition.isize() != decoder.mb_count()) {
      return kDamaged;
    }
    // Positions for which the stream has no level must read as 0, not as what an earlier
    // macroblock left there.
    std::fill_n(mb.coef, kRasterSize, 0);
    return read(decoder, bits, mb);
  });
}

Prediction* prediction_of(const kmp4vtd_acdc* acdc) { return static_cast<Prediction*>(acdc->store); }

// Hands out the listed levels of one block after another.
class ListedLevels {
 public:
  explicit ListedLevels(const Macroblock& mb) : mb_(mb) {}

  // The lists hold the levels of all blocks end to end, and next_ stays where the last call
  // stopped. Blocks therefore have to be asked for in order and once each: with counts of 3 and 2,
  // block 1 takes entries 3 and 4. The result is never negative, so predict_macroblock does not
  // end early on it.
  int operator()(int index, int16_t* block, const Scan& scan) {
    int end = 0;
    for (int left = std::min<int>(mb_.coef_count[index], kBlockCoefficients); left > 0; --left, ++next_) {
      // The remainder keeps the scan lookup and the write inside the block, whatever position is
      // listed.
      const int position = mb_.coef_pos[next_] % kBlockCoefficients;
      block[scan[position]] = mb_.coef_val[next_];
      // Positions may be listed in any order, so the furthest one counts: 5 and then 2 give an end
      // of 6.
      end = std::max(end, position + 1);
    }
    return end;
  }

 private:
  // Held by reference, so the macroblock has to outlive this object.
  const Macroblock& mb_;
  int next_ = 0;
};

}  // namespace

kcmn_bsr* kmp4vtd_bsr(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder ? &decoder->bsr : nullptr;
}

kmp4vtd_work* kmp4vtd_work_block(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder ? &decoder->mb : nullptr;
}

const kpixc_frmbuf* kmp4vtd_get_frame(void* instance) { return frame_of<Decoder>(instance); }

int kmp4vtd_vld_head_vsos(void* instance) { return run_header_reader(instance, read_sequence); }
int kmp4vtd_vld_head_vso(void* instance) { return run_header_reader(instance, read_visual_object); }
int kmp4vtd_vld_head_vol(void* instance) { return run_header_reader(instance, read_layer); }
int kmp4vtd_vld_head_gvop(void* instance) { return run_header_reader(instance, read_group); }
int kmp4vtd_vld_head_ud(void* instance) { return run_header_reader(instance, read_user_data); }
int kmp4vtd_vld_head_vop(void* instance) { return run_picture_reader(instance, read_vop); }
int kmp4vtd_vld_head_svh(void* instance) { return run_picture_reader(instance, read_short_header); }

int kmp4vtd_vld_head_vp(void* instance, int marker_bits, int aligned) {
  return with_bits(instance, [&](Decoder& decoder, BitReader& bits) {
    // Without macroblocks there is nothing for a packet to start at. Refusing negative marker_bits
    // also makes the cast to unsigned below keep its value.
    if (decoder.mb_count() == 0 || marker_bits < 0 || decoder.mb.mb_no < 0) return kMalformed;
    if (!aligned) read_stuffing(bits);
    // The sum is formed in 64 bits, so a large marker_bits cannot wrap round to an earlier
    // position.
    bits.seek(uint64_t{bits.position()} + static_cast<uint64_t>(marker_bits));
    return begin_packet(decoder, bits, decoder.mb) ? kAccepted : kMalformed;
  });
}

int kmp4vtd_vld_vop_tail(void* instance, int short_header) {
  return with_bits(instance, [&](Decoder&, BitReader& bits) {
    return short_header ? read_short_header_tail(bits) : read_stuffing(bits);
  });
}

int kmp4vtd_vld_mb_ip_vop(void* instance, kmp4vtd_work* work) {
  return run_macroblock_reader(instance, *work, read_macroblock);
}

int kmp4vtd_vld_mb_dp(void* instance, kmp4vtd_work* work) {
  return run_macroblock_reader(instance, *work, read_partitioned_macroblock);
}

int kmp4vtd_vld_mb_svh(void* instance, kmp4vtd_work* work) {
  return run_macroblock_reader(instance, *work, read_short_header_macroblock);
}

void kmp4vtd_recon(void* instance, const kmp4vtd_work* work) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  // There is no result to report through, so a macroblock outside the frame is simply dropped.
  if (decoder && is_in_frame(*decoder, *work)) {
    store_macroblock(work->coef, decoder->frame, work->mb_x, work->mb_y);
  }
}

int kmp4vtd_acdc_create(kmp4vtd_acdc* acdc, int mb_width) {
  // Cleared first, so that each failure below leaves a null store, which the other acdc functions
  // check for.
  acdc->store = nullptr;
  Owner<Prediction> prediction = make_owner<Prediction>();
  if (!prediction || mb_width < 0 || !prediction->allocate(mb_width)) return -1;
  // The neighbours are reset before the store is handed out, so the first macroblock can be
  // predicted without a flush.
  prediction->begin_picture();
  acdc->store = prediction.release();
  return 0;
}

void kmp4vtd_acdc_delete(kmp4vtd_acdc* acdc) {
  // Takes back the ownership that create released, so the store is freed on return. With the
  // pointer cleared, later flush, default and intra calls do nothing.
  const Owner<Prediction> prediction(prediction_of(acdc));
  acdc->store = nullptr;
}

void kmp4vtd_acdc_flush(kmp4vtd_acdc* acdc, int) {
  if (Prediction* prediction = prediction_of(acdc)) prediction->begin_picture();
}

void kmp4vtd_acdc_mb_default(kmp4vtd_acdc* acdc, int) {
  // Only the left neighbours are reset. Those above still hold the previous row, from which the
  // new one is predicted.
  if (Prediction* prediction = prediction_of(acdc)) prediction->begin_row();
}

// The levels are written over work->coef without clearing it, so it has to come in zeroed.
void kmp4vtd_acdc_mb_zz_intra(kmp4vtd_acdc* acdc, kmp4vtd_work* work, int use_avail) {
  Prediction* prediction = prediction_of(acdc);
  // mb_x indexes both the predictor store and the row of quantisers, which have mb_width entries.
  if (!prediction || work->mb_x >= prediction->mb_width()) return;
  // The quantiser is a divisor when AC levels are rescaled, and the DC scalers index a table of
  // reciprocals that ends at kMaxDcScaler.
  if (work->quant == 0 || std::max(work->dc_scaler_y, work->dc_scaler_c) > kMaxDcScaler) return;
  // Has to come before the prediction, which reads the neighbours that this resets.
  if (use_avail) prediction->forget_unavailable(*work);
  prediction->predict_macroblock(*work, ListedLevels(*work));
}

void kmp4vtd_acdc_mb_zz_intra_only(kmp4vtd_work* work) {
  // One object serves all blocks, because a new one for each would start again at the first listed
  // level.
  ListedLevels place(*work);
  for (int i = 0; i < kBlocks; ++i) {
    int16_t* const block = work->coef + kBlockOrigins[i];
    place(i, block, kZigzagScan);
    // The DC level is taken as complete, with no neighbour added: level 10 with scaler 8 gives 80.
    // The AC levels stay quantised.
    block[0] = dequantise_dc(block[0], scaler_of(*work, i));
  }
}

void kmp4vt_dq_mb_mpeg(int16_t* raster, int quant, int intra, const uint8_t* dc_only,
                       const uint16_t* matrix) {
  dequantise_mpeg(raster, quant, intra, dc_only, matrix);
}

void kmp4vt_dq_mb_h263(int16_t* raster, int quant, int intra) {
  // With no block marked as DC only, the AC levels of all blocks are dequantised.
  constexpr uint8_t kNoneFlat[kBlocks] = {};
  dequantise_h263(raster, quant, intra, kNoneFlat);
}

void kmp4vt_idct_mb(int16_t* raster, int cbp, const uint8_t* dc_only, int intra) {
  // An intra block has a DC even if cbp has no bit for it, so cbp is used for inter macroblocks
  // only.
  inverse_dct_blocks(raster, intra ? kAllBlocks : static_cast<unsigned>(cbp), dc_only);
}

void kmp4vt_idct_blk_in_mb(int16_t* block) { KPIX_ROAD(inverse_dct, inverse_dct)(block); }
// A block with nothing but a DC transforms to the same value everywhere, so one sample is computed
// and spread.
void kmp4vt_idct_blk_in_mb_dc_only(int16_t* block) { fill_block(block, flat_sample(block[0])); }

void kmp4vt_recon_mb_cpy16x16_coef(const int16_t* raster, int stride, uint8_t* dst) {
  store_samples(raster, kMacroblockSize, dst, stride);
}

void kmp4vt_recon_mb_cpy8x8_coef(const int16_t* block, int stride, uint8_t* dst) {
  store_samples(block, kBlockSize, dst, stride);
}
