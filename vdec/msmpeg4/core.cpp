/*
 * Takes frame data to a delivered picture: the size is read and memory allocated for it, then the
 * first length-prefixed unit goes to the format's picture function. Those functions share the
 * frame, predictors and reader kept in Core, so start_frame has to succeed before a unit is
 * decoded.
 */
#include "vdec/msmpeg4/core.hpp"

namespace kpix::msmpeg4 {

int Core::start_frame(Bytes data) {
  if (data.size() < kSizeBytes) return KPIXCD_ERR_NO_PICTURE;
  width = load_be<uint16_t>(&data[0]);
  height = load_be<uint16_t>(&data[2]);
  return allocate();
}

int Core::allocate() {
  pictures = 0;
  kmp43td_acdc_delete(&acdc);
  const int result = frame.allocate(width, height);
  // The order matters, since mb_width() is derived from the frame that was just allocated.
  if (result == KPIXCD_OK && kmp43td_acdc_create(&acdc, mb_width()) == 0 && patterns.resize(mb_width()))
    return KPIXCD_OK;
  // Without a frame the macroblock dimensions are 0, so contains() refuses macroblocks after a
  // partial failure.
  kpixc_frmbuf_free(&frame);
  return result == KPIXCD_OK ? KPIXCD_ERR_NOMEM : result;
}

void Core::start_picture(int quant, kmp43td_mb& mb) {
  syntax.quant = quant;
  for (const int chroma : {0, 1}) {
    syntax.dc_scale[chroma] = format == Format::kV3 ? dc_scaler(quant, !chroma) : wmv::dc_scale(quant);
    syntax.grey_dc[chroma] = grey_level(syntax.dc_scale[chroma]);
  }
  syntax.escape_sizes = {};
  mb = {};
}

void Core::fill_from(int mb_x, int mb_y) const {
  constexpr int kGrey = 128;
  if (mb_y >= mb_height()) return;
  for (const int plane : {0, 1, 2}) {
    const int size = plane == 0 ? kMacroblockSize : kBlockSize;
    for (int y = mb_y * size; y < mb_height() * size; ++y) {
      const int x = y / size == mb_y ? mb_x * size : 0;
      std::memset(frame.at(plane, x, y), kGrey, mb_width() * size - x);
    }
  }
}

kpixcd_bs_info Core::report() {
  // Whole bytes still waiting in the reader do not count as consumed: 10 bytes fetched with 19
  // bits left make 10 - 2 = 8.
  const ptrdiff_t consumed = bsr.cur - bsr.start - std::max(bsr.bit_count, 0) / 8;
  return {1, width, height, static_cast<int32_t>(consumed), {pictures++}};
}

int decode_first_unit(Core& core, PictureFunction decode, void* instance, Bytes units, kpixcd_param* param,
                      kimgp_image* out, kpixcd_result* res) {
  const auto decode_unit = [&] {
    if (units.size() <= sizeof(int32_t)) return KPIXCD_ERR_NO_PICTURE;
    const int length = static_cast<int32_t>(load_be<uint32_t>(units.data()));
    // Also catches prefixes of 2^31 and more, which have become negative.
    if (length < 1) return KPIXCD_ERR_FORMAT;
    const Bytes rest = units.subspan(sizeof(int32_t));
    kpixcd_bs_info info;
    // A prefix that promises more than there is gets cut: 100 with 60 bytes left decodes 60.
    const int result =
        decode(instance, rest.data(), std::min(length, static_cast<int>(rest.size())), nullptr, &info);
    return result == KPIXCD_OK ? KPIXCD_OK : KPIXCD_ERR_DECODE;
  };
  const FrameBuffer& frame = core.frame;
  if (const int result = decode_unit(); result != KPIXCD_OK) {
    core.fill_from(0, 0);  // the exported stages can still reach the frame
    return result;
  }
  return deliver_picture(frame.picture(core.width, core.height), frame.width, frame.height, param, out, res);
}

int decode_frame(Core* core, PictureFunction decode, void* instance, const kpix_frame* frame,
                 kpixcd_param* param, kimgp_image* out, kpixcd_result* res) {
  const Bytes data = frame_bytes(frame, param);
  if (!core || data.empty()) return KPIXCD_ERR_ARG;
  if (const int result = core->start_frame(data); result != KPIXCD_OK) return result;
  return decode_first_unit(*core, decode, instance, data.subspan(kSizeBytes), param, out, res);
}

int start_unit(Core* core, const uint8_t* data, int len, kpixcd_bs_info* info) {
  if (!core || !data || len < 1) return KPIXCD_ERR_ARG;
  kcmn_bsr_init(&core->bsr, data, len, nullptr);
  // The reader is already set on the unit here, even though the call reports an error.
  if (!info) return KPIXCD_ERR_NO_INFO;
  *info = {};
  return KPIXCD_OK;
}

}  // namespace kpix::msmpeg4

using namespace kpix;

int kmp43td_acdc_create(kmp43td_acdc* acdc, int mb_width) {
  Owner<PredictorStore> store = make_owner<PredictorStore>();
  // Ownership passes to acdc only if the allocation succeeded. Otherwise the store is freed on
  // return and acdc holds null.
  acdc->store = store && mb_width > 0 && store->allocate(mb_width) ? store.release() : nullptr;
  return acdc->store ? 0 : -1;
}

void kmp43td_acdc_delete(kmp43td_acdc* acdc) {
  const Owner<PredictorStore> store(msmpeg4::store_of(acdc));
  set_optional(acdc, {});
}
