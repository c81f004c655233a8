// From frame data to a picture: the walk over the start codes and the macroblock loop.
#include "vdec/mpeg4/decoder.hpp"

#include "platform/targets.hpp"
#include "vdec/mpeg4/dequantise.hpp"
#include "vdec/mpeg4/kmp4vtd.h"
#include "vdec/support/block_transform.hpp"

namespace kpix::mpeg4 {
namespace {

// ISO/IEC 14496-2, Table 6-3.
enum StartCode {
  // This and kLastLayer are the upper ends of ranges, 0x00 to 0x1F and 0x20 to 0x2F. read_header
  // tests them in that order, so its second test only meets codes that the first let through.
  kLastVideoObject = 0x1F,
  kLastLayer = 0x2F,
  kShortHeader = 0x80,
  kSequence = 0xB0,
  kSequenceEnd = 0xB1,
  kUserData = 0xB2,
  kGroup = 0xB3,
  kVisualObject = 0xB5,
  kVop = 0xB6
};

constexpr size_t kStartCodeBytes = kStartCodeBits / 8;

ReadResult skip_start_code(BitReader& bits, Headers&) {
  bits.skip(kStartCodeBits);
  return kAccepted;
}

// Whatever follows must have room for a picture.
ReadResult skip_unknown(BitReader& bits, Headers& headers) {
  // In whole bytes, and more than this many are needed: 33 bytes behind the skipped data pass, 32
  // do not.
  constexpr int kMinBytesBehind = 32;
  read_user_data(bits, headers);
  return bits.bits_left() / 8 > kMinBytesBehind ? kAccepted : kMalformed;
}

ReadResult read_header(int code, BitReader& bits, Headers& headers) {
  if (code <= kLastVideoObject || code == kSequenceEnd) return skip_start_code(bits, headers);
  if (code <= kLastLayer) return read_layer(bits, headers);
  switch (code) {
    case kShortHeader: return kMalformed;
    case kSequence: return read_sequence(bits, headers);
    case kUserData: return read_user_data(bits, headers);
    case kGroup: return read_group(bits, headers);
    case kVisualObject: return read_visual_object(bits, headers);
    case kVop: return read_vop(bits, headers);
    default: return skip_unknown(bits, headers);
  }
}

// Entered right behind the VOP header. Data that runs out early fails like a damaged macroblock,
// since kOnlyStuffing is not kRead either.
int decode_vop(Decoder& decoder, BitReader& bits) {
  if (const int result = decoder.begin_picture(); result != KPIXCD_OK) return result;
  const Layer& layer = decoder.headers.layer;
  const auto read = layer.data_partitioned ? read_partitioned_macroblock : read_macroblock;
  const int mb_width = decoder.mb_width(), mb_count = decoder.mb_count();
  Macroblock& mb = decoder.mb;
  // The loop keeps its own count and copies it into mb. The reader may move mb.mb_no at a packet
  // header, and the two numbers then differ.
  for (int mb_no = 0; mb_no < mb_count; mb.mb_no = ++mb_no) {
    // A packet that starts further on leaves macroblocks without samples.
    if (read(decoder, bits, mb) != kRead || mb.mb_no != mb_no) return KMP4VTD_ERR_MACROBLOCK;
    // Both methods are told to keep the DCs, because the macroblock readers leave those
    // dequantised already.
    if (layer.quant_type) {
      dequantise_mpeg(mb.coef, mb.quant, true, mb.dc_only, layer.intra_matrix.data());
    } else {
      dequantise_h263(mb.coef, mb.quant, true, mb.dc_only);
    }
    put_macroblock(mb.coef, mb.dc_only, decoder.frame, mb.mb_x, mb.mb_y);
    if (++mb.mb_x == mb_width) {
      mb.mb_x = 0;
      ++mb.mb_y;
    }
  }
  read_stuffing(bits);
  return KPIXCD_OK;
}

}  // namespace

int Decoder::begin_picture() {
  const Layer& layer = headers.layer;
  // Sizes are compared in macroblocks: going from 176x144 to 170x140 keeps the memory, as both
  // need 11 by 9.
  if (layer.mb_width() != mb_width() || layer.mb_height() != mb_height()) {
    kpixc_frmbuf_free(&frame);
    if (!prediction.allocate(layer.mb_width())) return KPIXCD_ERR_NOMEM;
    if (const int result = frame.allocate(layer.width, layer.height); result != KPIXCD_OK) return result;
  }
  // Has to follow the frame's allocation, because mb_count() is worked out from the frame's size.
  if (!partition.resize(layer.data_partitioned ? mb_count() : 0)) return KPIXCD_ERR_NOMEM;
  mb = {};
  // With partition_end at 0, macroblock 0 makes read_partitioned_macroblock read a packet's
  // partitions before it looks at any entry.
  packet_start = partition_end = 0;
  return KPIXCD_OK;
}

}  // namespace kpix::mpeg4

using namespace kpix;
using namespace kpix::mpeg4;

void* kmp4vtd_create(int, int* err, kpixc_dbuf_alloc_fn) { return create_decoder<Decoder>(true, err); }

int kmp4vtd_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                   kpixcd_result* res) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  Bytes data = frame_bytes(frame, param);
  if (!decoder || data.empty()) return KPIXCD_ERR_ARG;
  do {
    data = data.subspan(find_start_code(data));
    // The fourth byte tells the codes apart, so a prefix without it is of no use: 00 00 01 B6 is a
    // VOP.
    if (data.size() < kStartCodeBytes) return KPIXCD_ERR_DECODE;
    const int code = data[kStartCodeBytes - 1];
    BitReader bits(data);
    if (const ReadResult result = read_header(code, bits, decoder->headers); result != kAccepted) {
      return result == kRefused ? KPIXCD_ERR_UNSUPPORTED : KPIXCD_ERR_DECODE;
    }
    // A VOP that is not coded has no macroblocks. The loop goes on to the next start code behind
    // it.
    if (code == kVop && decoder->headers.vop_coded) {
      if (const int result = decode_vop(*decoder, bits); result != KPIXCD_OK) return result;
      const int width = decoder->headers.layer.width, height = decoder->headers.layer.height;
      if (out) return deliver_picture(decoder->frame.picture(width, height), width, height, param, out, res);
    }
    // A header can end inside a byte, while the search for the next start code works on whole
    // bytes.
    bits.align();
    data = bits.rest();
  } while (!data.empty());
  // Reached only if a header uses up the data exactly. One to three bytes left over end in
  // KPIXCD_ERR_DECODE above.
  return KPIXCD_ERR_NO_PICTURE;
}
KPIX_ROAD_ENTRY(mpeg4_decode, kmp4vtd_decode);

void kmp4vtd_delete(void* instance) { delete_handle<Decoder>(instance); }
