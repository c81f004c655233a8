// Which adapter serves which media type.
#include "front/handle.hpp"

// Pastes the name into four function names, in the member order of `kpix_format_ops`.
#define KPIX_OPS(name) \
  { kpix_##name##_open, kpix_##name##_close, kpix_##name##_extract, kpix_##name##_release }

namespace kpix {
namespace {

struct Format {
  int media_type;
  kpix_format_ops ops;
};

// Related types share an adapter: PIFF uses the MP4 one, WebM the Matroska one, and MP1 to MP3 a
// single one.
constexpr std::initializer_list<Format> kFormats = {
    {KPIX_MEDIA_ASF, KPIX_OPS(wmf)},   {KPIX_MEDIA_AVI, KPIX_OPS(avi)},
    {KPIX_MEDIA_MP4, KPIX_OPS(mp4)},   {KPIX_MEDIA_REALMEDIA, KPIX_OPS(rmf)},
    {KPIX_MEDIA_PIFF, KPIX_OPS(mp4)},  {KPIX_MEDIA_MATROSKA, KPIX_OPS(mkv)},
    {KPIX_MEDIA_WEBM, KPIX_OPS(mkv)},  {KPIX_MEDIA_MP1, KPIX_OPS(mp123)},
    {KPIX_MEDIA_MP2, KPIX_OPS(mp123)}, {KPIX_MEDIA_MP3, KPIX_OPS(mp123)},
    {KPIX_MEDIA_AAC, KPIX_OPS(aac)},   {KPIX_MEDIA_FLAC, KPIX_OPS(flac)},
    {KPIX_MEDIA_AMR, KPIX_OPS(amr)},   {KPIX_MEDIA_WAV, KPIX_OPS(wav)},
    {KPIX_MEDIA_QCP, KPIX_OPS(qcp)},   {KPIX_MEDIA_APE, KPIX_OPS(ape)},
    {KPIX_MEDIA_DSF, KPIX_OPS(dsf)},   {KPIX_MEDIA_DSDIFF, KPIX_OPS(dff)},
    {KPIX_MEDIA_FLV, KPIX_OPS(flv)},
};

}  // namespace

// The result points into a table that lasts as long as the program, so a handle can keep it and
// nobody frees it.
const kpix_format_ops* find_format(int media_type) {
  for (const Format& format : kFormats) {
    if (format.media_type == media_type) return &format.ops;
  }
  return nullptr;
}

}  // namespace kpix
