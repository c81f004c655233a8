// The adapters of bare audio files: one stream, and covers in place of video frames.
#include "front/adapters/covers.hpp"
#include "front/handle.hpp"
#include "parsers/aac/kaacfd.h"
#include "parsers/amr/kamrfd.h"
#include "parsers/ape/kapefd.h"
#include "parsers/dsdiff/kdfffd.h"
#include "parsers/dsf/kdsffd.h"
#include "parsers/flac/kflacfd.h"
#include "parsers/mpeg_audio/kmp123fd.h"
#include "parsers/qcp/kqcpfd.h"
#include "parsers/wav/kwavd.h"

using namespace kpix;

namespace {

// Opens files that hold a single sound stream and, where the format allows it, serves their covers
// as frames. Each open_ function creates its format's parser and gathers the findings in an
// AudioFile, which audio_open checks and copies into the details and the handle. The macro at the
// end joins such a function with the parser's delete and an extract function. Extraction works
// from the details kept in the handle, so it needs a successful open first.
constexpr kpix_time kNoDurationHint = 0;

// What a format's parser has found. Only `parser` counts when that is null.
struct AudioFile {
  // Belongs to the handle once audio_open has stored it there, and ends in audio_close.
  void* parser;
  int media_type;
  kpix_aud_desc stream;
  kpix_time duration;
  bool seekable;
  // Owned by the parser, so the pointer must not be used after the parser is deleted. Null when
  // the info record has no such field.
  kpix_tags* tags;
};

// Multiplies in 64 bits and then limits the result to an int: 16000 bytes per second gives 128000.
int bit_rate(int64_t bytes_per_second) { return saturate<int>(8 * bytes_per_second); }

// From the fields that the info records name alike.
template <class Info>
AudioFile audio_file(void* parser, const Info& info, int media_type, int codec_id, int bits_per_second) {
  // This also runs when the parser is null. The callers clear info beforehand, so the reads are
  // defined, and audio_open then discards the result.
  AudioFile file = {.parser = parser,
                    .media_type = media_type,
                    .stream = {.codec_id = codec_id,
                               .sample_rate = static_cast<int>(info.sample_rate),
                               .channels = static_cast<int>(info.channels),
                               .bits_per_sample = static_cast<int>(info.bits_per_sample),
                               .bits_per_second = bits_per_second},
                    .duration = info.duration,
                    .seekable = info.seekable != 0};
  // Lets a record without a tags field compile; the pointer then keeps the null from the
  // initialiser.
  if constexpr (requires { info.tags; }) file.tags = info.tags;
  return file;
}

int audio_open(kpix_handle& handle, kpix_details& details, AudioFile (*open)(const kcmn_fal_ops*)) {
  if (!handle.fe_file.is_open()) return KPIX_ERR_STATE;
  const AudioFile file = open(&handle.fal);
  if (!file.parser) return KPIX_ERR_FAIL;
  // Cleared only once a parser exists, so a failed open leaves the caller's details as they were.
  details = {};
  details.audio_count = 1;
  details.aud[0] = file.stream;
  details.duration = file.duration;
  details.media_type = file.media_type;
  details.tags = file.tags;
  // Needs the tags in place, since the details are all it is given. The copy into the handle comes
  // later so that it includes whatever is filled in here, for the extract function to use.
  describe_covers(details);
  handle.parser = file.parser;
  handle.seekable = file.seekable;
  handle.details = details;
  return KPIX_OK;
}

template <class Result, class Parser>
void audio_close(kpix_handle* handle, Result (*delete_parser)(Parser*)) {
  // The handle's pointer is cleared as the parser is deleted, so a second close does nothing. The
  // cast takes its type from the delete function, because the handle stores a plain pointer.
  if (handle && handle->parser) delete_parser(static_cast<Parser*>(std::exchange(handle->parser, nullptr)));
}

AudioFile open_aac(const kcmn_fal_ops* fal) {
  kaacfd_info info = {};
  void* parser = kaacfd_create(fal, &kNoDurationHint, &info, nullptr);
  AudioFile file = audio_file(parser, info, KPIX_MEDIA_AAC, KPIX_CODEC_AAC, bit_rate(info.bytes_per_second));
  // Any kind other than ADTS is reported as ADIF.
  file.stream.detail = info.kind == KAACFD_ADTS ? KPIX_AUDIO_AAC_ADTS : KPIX_AUDIO_AAC_ADIF;
  return file;
}

AudioFile open_flac(const kcmn_fal_ops* fal) {
  kflacfd_info info = {};
  void* parser = kflacfd_create(fal, &kNoDurationHint, &info, nullptr);
  return audio_file(parser, info, KPIX_MEDIA_FLAC, KPIX_CODEC_FLAC, bit_rate(info.bytes_per_second));
}

AudioFile open_mp123(const kcmn_fal_ops* fal) {
  kmp123fd_info info = {};
  void* parser = kmp123fd_create(fal, &kNoDurationHint, &info, nullptr);
  // The three layers have consecutive ids: layer 3 gives 303 + 3 - 1 = 305, KPIX_CODEC_MP3. After
  // a failed create the layer is 0 and the result 299, but audio_open rejects that file before
  // using it.
  const int codec_id = KPIX_CODEC_MP1 + info.layer - 1;
  // Codecs and media types share one number space, so the same id serves as both.
  AudioFile file = audio_file(parser, info, codec_id, codec_id, bit_rate(info.bytes_per_second));
  file.stream.detail = info.vbr ? KPIX_AUDIO_MPEG_VBR : 0;
  return file;
}

AudioFile open_amr(const kcmn_fal_ops* fal) {
  kamrfd_info info = {};
  void* parser = kamrfd_create(fal, &kNoDurationHint, &info, nullptr);
  // The codec comes from the parser, while the media type is the same for whichever codec it
  // reports.
  return audio_file(parser, info, KPIX_MEDIA_AMR, info.codec_id, bit_rate(info.bytes_per_second));
}

AudioFile open_wav(const kcmn_fal_ops* fal) {
  kwavd_info info = {};
  void* parser = kwavd_create(fal, &info, nullptr);
  return audio_file(parser, info, KPIX_MEDIA_WAV, info.codec_id, bit_rate(info.bytes_per_second));
}

// EVRC is reported as QCELP too.
AudioFile open_qcp(const kcmn_fal_ops* fal) {
  kqcpfd_info info = {};
  void* parser = kqcpfd_create(fal, &kNoDurationHint, &info, nullptr);
  // This record already counts in bits, so the rate must not go through bit_rate, which would make
  // it eight times too large.
  return audio_file(parser, info, KPIX_MEDIA_QCP, KPIX_CODEC_QCELP, info.bits_per_second);
}

AudioFile open_ape(const kcmn_fal_ops* fal) {
  kapefd_info info = {};
  void* parser = kapefd_create(fal, &kNoDurationHint, &info, nullptr);
  // No bit rate is passed on for this format, so the descriptor holds 0.
  return audio_file(parser, info, KPIX_MEDIA_APE, KPIX_CODEC_APE, 0);
}

AudioFile open_dsf(const kcmn_fal_ops* fal) {
  kdsffd_info info = {};
  void* parser = kdsffd_create(fal, &kNoDurationHint, &info, nullptr);
  return audio_file(parser, info, KPIX_MEDIA_DSF, KPIX_CODEC_DSD, 0);
}

AudioFile open_dff(const kcmn_fal_ops* fal) {
  kdfffd_info info = {};
  void* parser = kdfffd_create(fal, nullptr, &info, nullptr);
  return audio_file(parser, info, KPIX_MEDIA_DSDIFF, KPIX_CODEC_DSD, bit_rate(info.bytes_per_second));
}

// Has the signature of extract_cover so that the macro can take either. It answers every request
// with an error and leaves the frame untouched.
int extract_nothing(const kpix_details&, int, kpix_frame&) { return KPIX_ERR_STATE; }

}  // namespace

// Defines a format's four operations from open_NAME, its parser's delete, and a function like extract_cover.
#define KPIX_AUDIO_ADAPTER(name, delete_parser, extract)                                         \
  int kpix_##name##_open(kpix_handle* handle, kpix_details* details) {                           \
    return audio_open(*handle, *details, open_##name);                                           \
  }                                                                                              \
  void kpix_##name##_close(kpix_handle* handle) { audio_close(handle, delete_parser); }          \
  int kpix_##name##_extract(kpix_handle* handle, const kpix_request* request, kpix_frame* frame, \
                            kpix_time*) {                                                        \
    return extract(handle->details, request->stream, *frame);                                    \
  }                                                                                              \
  void kpix_##name##_release(kpix_handle*, kpix_frame*) {}

// The first argument must match an open_ function above, since the macro builds that name from it.
// The release it defines does nothing, so an extract function used here must not give the frame
// memory that has to be freed afterwards.
KPIX_AUDIO_ADAPTER(aac, kaacfd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(flac, kflacfd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(mp123, kmp123fd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(amr, kamrfd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(wav, kwavd_delete, extract_nothing)
KPIX_AUDIO_ADAPTER(qcp, kqcpfd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(ape, kapefd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(dsf, kdsffd_delete, extract_cover)
KPIX_AUDIO_ADAPTER(dff, kdfffd_delete, extract_cover)
