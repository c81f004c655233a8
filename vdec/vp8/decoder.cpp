// The VP8 decoder's operations, and its walk through a frame.
#include "vdec/vp8/decoder.hpp"

#include "common/byte_reader.hpp"
#include "platform/targets.hpp"
#include "vdec/vp8/kvp8td.h"

namespace kpix::vp8 {
namespace {

// The zeros behind a partition's end can decode to ever more tokens, at no cost in bytes. This is more than
// a whole 1080p frame can hold.
constexpr int kMaxTokensWithoutData = 1 << 22;

// Resets only what belongs to the left of a row. The contexts and samples from above stay in
// decoder.columns, where the previous row left them. The corner sample counts as part of the row
// above in the first row, and as part of the left border in all others.
void start_row(Decoder& decoder, int y) {
  kvp8td_mb_work& mb = decoder.mb;
  mb.x = 0;
  mb.y = y;
  mb.place = place_of(decoder, 0, y);
  mb.left = {};
  mb.luma.left = mb.chroma.left = splat(kLeftBorder);
  mb.luma.above_left = mb.chroma.above_left = splat(y == 0 ? kAboveBorder : kLeftBorder);
}

void start_frame(Decoder& decoder) {
  // Rewinds the bool decoders to where the header ended, so a walk can begin again without reading
  // the header.
  decoder.readers = decoder.first_readers;
  std::fill_n(decoder.columns.data(), decoder.mb_cols, Column{splat(kAboveBorder), splat(kAboveBorder), {}});
  // Also clears coefficients that a walk given up halfway may have left. start_row has to follow,
  // since this wipes the borders and the place it sets.
  std::memset(static_cast<void*>(&decoder.mb), 0, sizeof decoder.mb);
  start_row(decoder, 0);
}

int init_frm_memory(Decoder& decoder, int width, int height) {
  if (const int result = decoder.frame.allocate(width, height); result != KPIXCD_OK) return result;
  // Counted from the frame buffer's own size, which is set by the allocation above, and not from
  // the picture's size.
  decoder.mb_cols = decoder.frame.width / kMacroblockSize;
  decoder.mb_rows = decoder.frame.height / kMacroblockSize;
  return decoder.columns.allocate_for_overwrite(decoder.mb_cols) &&
                 decoder.notes.allocate_for_overwrite(decoder.mb_cols * decoder.mb_rows)
             ? KPIXCD_OK
             : KPIXCD_ERR_NOMEM;
}

int decode_frame(Decoder& decoder, const KeyFrame& frame) {
  if (const int result = init_frm_memory(decoder, frame.width, frame.height); result != KPIXCD_OK)
    return result;
  read_header(decoder, frame);
  // Has to stand between the header and the macroblocks: the mode reader is now at its first
  // macroblock, and start_frame copies this state back before anything else is read.
  decoder.first_readers = decoder.readers;
  prepare_scans(decoder);
  prepare_quantisers(decoder);
  prepare_limits(decoder);
  prepare_levels(decoder, decoder.hdr.filter_level);
  return decode_macroblocks(decoder) ? KPIXCD_OK : KPIXCD_ERR_DECODE;
}

KPIX_ROAD_ENTRY(vp8_frame, decode_frame);

// No key frame depends on an earlier one, so the hidden ones need not be decoded.
int find_shown_frame(ByteReader units, KeyFrame& shown) {
  constexpr size_t kLengthSize = 4, kUnusedHeaderSize = 8;
  // Each unit is a 4-byte length, 8 bytes that are passed over, and the frame. A tail of 4 bytes
  // or fewer ends the search.
  while (units.remaining() > kLengthSize) {
    // Lengths from 2^31 up turn negative here, and are refused together with 0.
    const auto length = static_cast<int32_t>(units.le32());
    if (length < 1) return KPIXCD_ERR_FORMAT;
    units.skip(kUnusedHeaderSize);
    // Hidden frames are still parsed, so a damaged or inter frame ahead of the shown one fails the
    // whole call.
    const std::optional<KeyFrame> frame = parse_key_frame(units.take_up_to(length));
    if (!frame) return KPIXCD_ERR_DECODE;
    shown = *frame;
    if (frame->shown) return KPIXCD_OK;
  }
  return KPIXCD_ERR_NO_PICTURE;
}

}  // namespace

Place place_of(const Decoder& decoder, int x, int y) {
  const FrameBuffer& frame = decoder.frame;
  return {.luma = {frame.at(0, x * kLuma, y * kLuma), nullptr, frame.luma_stride},
          .chroma = {frame.at(1, x * kChroma, y * kChroma), frame.at(2, x * kChroma, y * kChroma),
                     frame.chroma_stride},
          .has_above = y > 0,
          .has_left = x > 0};
}

// Reconstruction comes before filtering, which writes its samples to the frame. The note is stored
// row by row: with 20 columns, macroblock (3, 2) has note 43.
bool finish_macroblock(Decoder& decoder, bool has_residual) {
  kvp8td_mb_work& mb = decoder.mb;
  reconstruct_macroblock(decoder, has_residual);
  const FilterNote note = {mb.modes.segment_id, mb.modes.y_mode == KVP8T_B_PRED, has_residual};
  decoder.notes[mb.y * decoder.mb_cols + mb.x] = note;
  filter_macroblock(decoder, mb.samples, mb.place, note);
  if (++mb.x < decoder.mb_cols) {
    mb.place = place_of(decoder, mb.x, mb.y);
  } else if (mb.y + 1 < decoder.mb_rows) {
    start_row(decoder, mb.y + 1);
  } else {
    // Leaves the decoder ready to walk the same frame again from its first macroblock.
    start_frame(decoder);
    return false;
  }
  return true;
}

bool decode_macroblocks(Decoder& decoder) {
  start_frame(decoder);
  for (int tokens_without_data = 0; tokens_without_data <= kMaxTokensWithoutData;) {
    read_key_modes(decoder);
    const int tokens = read_tokens(decoder);
    // Tokens count only once their partition has been loaded to its end. A 1920 x 1088 frame has
    // 8160 macroblocks of at most 384 coefficients, 3133440 in all, which stays below the limit of
    // 4194304.
    if (token_reader(decoder).exhausted()) tokens_without_data += tokens;
    // Subblock prediction counts as having a residual even without tokens. This also sets
    // inner_edges in the filter note.
    const bool has_residual = tokens > 0 || decoder.mb.modes.y_mode == KVP8T_B_PRED;
    if (has_residual) transform_macroblock(decoder);
    if (!finish_macroblock(decoder, has_residual)) return true;
  }
  return false;
}

}  // namespace kpix::vp8

using namespace kpix;
using namespace kpix::vp8;

void* kvp8td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  return create_decoder<Decoder>(variant == KPIXCD_VARIANT_LENGTHS, err);
}

int kvp8td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  const Bytes data = frame_bytes(frame, param);
  if (!decoder || data.empty()) return KPIXCD_ERR_ARG;
  KeyFrame shown = {};
  if (const int result = find_shown_frame(ByteReader(data), shown); result != KPIXCD_OK) return result;
  // A missing output is noticed only after the search, so errors in the data are reported first.
  // Every failure of decode_frame, even for lack of memory, comes back as a decoding error.
  if (!out || KPIX_ROAD(vp8_frame, decode_frame)(*decoder, shown) != KPIXCD_OK) return KPIXCD_ERR_DECODE;
  const FrameBuffer& memory = decoder->frame;
  return deliver_picture(memory.picture(shown.width, shown.height), memory.width, memory.height, param, out,
                         res);
}

void kvp8td_delete(void* instance) { delete_handle<Decoder>(instance); }

// Takes one bare frame, without the length and the skipped bytes that kvp8td_decode expects, and
// passes on the result of decode_frame unchanged. A hidden frame is decoded too, but leaves info
// all zero.
int kvp8td_bs(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  const Bytes payload = bytes_of(data, len);
  if (!decoder || payload.empty() || !out) return KPIXCD_ERR_ARG;
  if (!info) return KPIXCD_ERR_NO_INFO;
  *info = {};
  const std::optional<KeyFrame> frame = parse_key_frame(payload);
  if (!frame) return KPIXCD_ERR_DECODE;
  const int result = KPIX_ROAD(vp8_frame, decode_frame)(*decoder, *frame);
  if (result == KPIXCD_OK && frame->shown)
    *info = {.complete = 1, .width = frame->width, .height = frame->height};
  return result;
}
