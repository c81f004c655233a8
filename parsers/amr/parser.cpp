// The storage format of RFC 4867, section 5.
#include "parsers/amr/kamrfd.h"
#include "parsers/support/chunk_source.hpp"

namespace kpix::amr {

// What tells the two formats apart: the text a file starts with, and the sizes that lead from one
// frame to the next.
struct Band {
  std::string_view magic;
  uint32_t fourcc;
  int codec_id;
  int sample_rate;
  uint8_t frame_sizes[16];  // by frame type, with the header byte
};

}  // namespace kpix::amr

using namespace kpix;

// `band` is NULL until read_info() has recognised the file. kamrfd_get_frm() uses it without a
// check, so a handle may reach the caller only after that has succeeded.
struct kamrfd_handle : Handle<fourcc_be("AMRF")>, ChunkSource {
  kamrfd_info info = {};
  const amr::Band* band = nullptr;
  FrameClock clock;
};

namespace {

constexpr kpix_time kFrameDuration = 20 * KPIX_TIME_PER_MS;

// 3GPP TS 26.101 and 26.201.
constexpr amr::Band kBands[] = {
    {"#!AMR\n",
     fourcc_le("samr"),
     KPIX_CODEC_AMR,
     8000,
     {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1}},
    {"#!AMR-WB\n",
     fourcc_le("sawb"),
     KPIX_CODEC_AMR_WB,
     16000,
     {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1}},
};

// The frame type is the four bits above the lowest three. A header of 0x3C gives type 7, which is
// 32 bytes in AMR; 0x44 gives type 8, which is 61 bytes in AMR-WB.
size_t frame_size(const amr::Band& band, uint8_t header) { return band.frame_sizes[header >> 3 & 0xF]; }

// A frame that the end of the file cuts short counts too.
int64_t count_frames(FileReader& file, const amr::Band& band) {
  int64_t frames = 0;
  // Reading the header byte is what detects the end, so a frame counts as soon as its first byte
  // exists.
  for (uint8_t header = file.u8(); file.ok(); header = file.u8(), ++frames) {
    // The header byte is already behind the reader. Table sizes are at least 1, so the unsigned
    // subtraction cannot wrap; a size of 0 would.
    file.skip(frame_size(band, header) - 1);
  }
  return frames;
}

int read_info(kamrfd_handle& parser) {
  FileReader& file = parser.file;
  // The newline belongs to the magic and keeps the two apart: at the sixth character one has the
  // newline and the other a hyphen. The order of the table therefore does not matter.
  const amr::Band* band = std::find_if(std::begin(kBands), std::end(kBands), [&](const amr::Band& b) {
    return text_of(file.peek(b.magic.size())) == b.magic;
  });
  if (band == std::end(kBands)) return KAMRFD_ERR_FORMAT;

  file.skip(band->magic.size());
  const int64_t first_frame = file.position();
  // Counting runs to the end of the file, so the position behind the magic is saved before it and
  // restored after. 500 frames give 10 s.
  const kpix_time duration = count_frames(file, *band) * kFrameDuration;
  file.seek(first_frame);

  parser.band = band;
  parser.info = {.fourcc = band->fourcc,
                 .codec_id = band->codec_id,
                 .max_frame_bytes = KAMRFD_MAX_FRAME_BYTES,
                 .sample_rate = band->sample_rate,
                 .bits_per_sample = 16,
                 .channels = 1,
                 .bytes_per_second = saturate<int32_t>(mul_div(file.size(), KPIX_TIME_PER_SECOND, duration)),
                 .duration = duration};
  return KPIX_PARSER_OK;
}

}  // namespace

kamrfd_handle* kamrfd_create(const kcmn_fal_ops* ops, const kpix_time*, kamrfd_info* info, int* err) {
  return create_audio_parser<kamrfd_handle>(ops, info, err, KAMRFD_ERR_MEMORY, read_info);
}

void kamrfd_delete(kamrfd_handle* handle) { delete_handle<kamrfd_handle>(handle); }

int kamrfd_get_frm(kamrfd_handle* handle, void* buffer, int, int* len, kpix_time* start, kpix_time* end) {
  if (!handle_cast<kamrfd_handle>(handle)) return KAMRFD_ERR_HANDLE;
  ByteReader ahead(handle->file.peek(KAMRFD_MAX_FRAME_BYTES));
  // A last frame that the file cuts short is handed out with the bytes that are left, in keeping
  // with count_frames(). The largest table size, 61, fits in the 64 bytes looked at.
  const Bytes frame = ahead.take_up_to(frame_size(*handle->band, ahead.peek()));
  set_optional(len, static_cast<int>(frame.size()));
  if (frame.empty()) return KPIX_PARSER_END;
  handle->clock.tell(kFrameDuration, !buffer, start, end);
  // Up to here the file was only peeked at, so a query without a buffer leaves the position alone
  // and the next call gives the same frame.
  if (buffer) handle->file.read(buffer, frame.size());
  return KPIX_PARSER_OK;
}

int kamrfd_seek(kamrfd_handle*, const kpix_time*, kpix_time*) { return KPIX_PARSER_OK; }

int kamrfd_get_fmt(kamrfd_handle*, void*, int*) { return KPIX_PARSER_OK; }
