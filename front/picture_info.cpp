// The size of a picture, from its header.
#include "common/byte_reader.hpp"
#include "front/kpix.h"

using namespace kpix;

namespace {

// From `offset` on; it has failed when the picture has fewer than `needed` bytes.
ByteReader header_of(const kpix_bitb* pic, size_t needed, size_t offset) {
  const ByteReader reader(bytes_of(pic->data, static_cast<int32_t>(pic->size)));
  // Moving to `needed` lands beyond the end and makes the reader fail. A BMP of 20 bytes would
  // otherwise pass, as offset 18 still lies inside it.
  return reader.at(reader.remaining() < needed ? needed : offset);
}

int read_by_type(const kpix_bitb* pic, kpix_img_info* out) {
  // Goes by the type the caller declared; the content is not used to guess another.
  switch (pic->type) {
    case KPIX_PIC_BMP: return kpix_get_img_info_bmp(pic, out);
    case KPIX_PIC_JPEG: return kpix_get_img_info_jpg(pic, out);
    case KPIX_PIC_GIF: return kpix_get_img_info_gif(pic, out);
    case KPIX_PIC_PNG: return kpix_get_img_info_png(pic, out);
    default: return KPIX_ERR_UNSUPPORTED;
  }
}

}  // namespace

int kpix_get_img_info(const kpix_bitb* pic, kpix_img_info* out) {
  const int result = read_by_type(pic, out);
  // Drops partial results, such as the width and height the PNG reader stores before its chunk
  // walk can fail.
  if (result != KPIX_OK) *out = {.type = KPIX_PIC_UNKNOWN};
  return result;
}

int kpix_get_img_info_bmp(const kpix_bitb* pic, kpix_img_info* out) {
  // Width is at 18 and height at 22; braced initializers run in order, so the two reads keep that
  // sequence. The height stays signed, since a top-down bitmap stores it negative.
  ByteReader header = header_of(pic, 35, 18);
  if (!header.ok()) return KPIX_ERR_FAIL;
  *out = {.type = KPIX_PIC_BMP,
          .width = static_cast<int32_t>(header.le32()),
          .height = static_cast<int32_t>(header.le32())};
  return KPIX_OK;
}

int kpix_get_img_info_gif(const kpix_bitb* pic, kpix_img_info* out) {
  ByteReader header = header_of(pic, 26, 6);
  if (!header.ok()) return KPIX_ERR_FAIL;
  *out = {.type = KPIX_PIC_GIF, .width = header.le16(), .height = header.le16()};
  return KPIX_OK;
}

// ITU-T T.81, annex B.
int kpix_get_img_info_jpg(const kpix_bitb* pic, kpix_img_info* out) {
  constexpr uint8_t kMarker = 0xFF, kStartOfImage = 0xD8, kBaseline = 0xC0, kProgressive = 0xC2;
  constexpr size_t kFrameHeaderSize = 10;
  // One pass reads at most nine bytes, marker through width, so ten remaining keep its reads
  // inside the data.
  for (ByteReader walk = header_of(pic, 0, 0); walk.remaining() >= kFrameHeaderSize;) {
    if (walk.u8() != kMarker) continue;
    const uint8_t marker = walk.u8();
    // The reader now stands on the segment length: two bytes of length and one of precision put
    // the height at 3 and the width at 5. FF C0 00 11 08 00 F0 01 40 gives 320 by 240.
    if (marker == kBaseline || marker == kProgressive) {
      *out = {.type = KPIX_PIC_JPEG,
              .width = walk.at(5).be16(),
              .height = walk.at(3).be16(),
              .flag = marker == kProgressive};
      return KPIX_OK;
    }
    // The length counts its own two bytes, so skipping from here ends at the next marker. A start
    // of image has no length.
    if (marker != kStartOfImage) walk.skip(walk.at(0).be16());
  }
  return KPIX_ERR_FAIL;
}

int kpix_get_img_info_png(const kpix_bitb* pic, kpix_img_info* out) {
  // The signature takes 8 bytes and the IHDR chunk 25: length, type, 13 bytes of data and a CRC.
  constexpr size_t kFirstChunkEnd = 33, kChunkHeaderSize = 8, kCrcSize = 4;
  ByteReader header = header_of(pic, kFirstChunkEnd, 16);
  if (!header.ok()) return KPIX_ERR_FAIL;
  out->width = static_cast<int32_t>(header.be32());
  out->height = static_cast<int32_t>(header.be32());

  for (ByteReader walk = header_of(pic, 0, kFirstChunkEnd); walk.remaining() > kChunkHeaderSize;) {
    // 64 bits wide, so that a length of 0xFFFFFFFF plus the CRC does not wrap to 3 and stall the
    // walk.
    const uint64_t length = walk.be32();
    const uint32_t type = walk.be32();
    // The first of these chunks settles the flag: an animated PNG has its acTL before the first
    // IDAT, so later chunks need no look.
    if (type == fourcc_be("IDAT") || type == fourcc_be("acTL") || type == fourcc_be("IEND")) {
      out->type = KPIX_PIC_PNG;
      out->flag = type == fourcc_be("acTL");
      return KPIX_OK;
    }
    walk.skip(length + kCrcSize);
  }
  return KPIX_ERR_FAIL;
}
