/*
 * Turns the parsed fields of an MP4 track into answers for callers, and copies tracks. The info
 * methods fill their structures from those fields, with the helpers at the top deriving sizes,
 * rates and the language text. Codec configurations sit in a small array in which last_config
 * selects the current one, so a track has to be parsed before it is asked. The C functions at the
 * end work on a handle that is itself a Track.
 */
#include "parsers/mp4/track.hpp"

#include "parsers/mp4/box_walker.hpp"

namespace kpix::mp4 {
namespace {

// A result of 0 means that no decoder buffer size is known. The margin is 64 bits wide so that the
// sum cannot wrap: a buffer of 6000, a margin of 4096 and 5 bytes of configuration make 10101,
// rounded up to 10104.
int max_sample_bytes(const Track& track, int64_t margin) {
  if (track.decoder.buffer_size == 0) return 0;
  return saturate<int>(round_up(track.decoder.buffer_size + margin + track.config().isize(), 8));
}

int bytes_per_second(const Track& track) { return static_cast<int>(track.decoder.average_bit_rate / 8); }

int frames_per_second(const Track& track) {
  if (track.duration <= 0) return 0;
  const double seconds = static_cast<double>(track.duration) / KPIX_TIME_PER_SECOND;
  // The cap comes before the cast, since a tiny duration can give a quotient that int cannot hold.
  // The cast truncates: 300 samples in 10.01 seconds give 29.
  return static_cast<int>(std::min(track.sample_count() / seconds, double{INT_MAX}));
}

// Three letters of five bits. QuickTime has its own numbering below them, and a code for "unspecified".
void unpack_language(uint16_t code, char (&text)[4]) {
  constexpr uint16_t kFirstPacked = 0x400, kUnspecified = 0x7FFF;
  // The loop below replaces the three letters and leaves the terminating NUL. 0x15C7 holds 5, 14
  // and 7, which become "eng" once 0x60 is set.
  std::memcpy(text, "und", sizeof text);
  if (code < kFirstPacked || code == kUnspecified) return;
  for (int i = 0; i < 3; ++i) text[i] = static_cast<char>((code >> (10 - 5 * i) & 0x1F) | 0x60);
}

// The length counts the NUL. The data points into the track, so the result holds for as long as
// the track stays in place.
kpix_tag_text name_of(const Track& track) {
  return {.encoding = KPIX_TEXT_UTF8,
          .length = static_cast<int32_t>(std::strlen(track.name) + 1),
          .data = reinterpret_cast<uint8_t*>(const_cast<char*>(track.name))};
}

}  // namespace

kmp4fd_track_kind kind_of(uint32_t handler_type) {
  switch (handler_type) {
    case kVideoHandler: return KMP4FD_TRACK_VIDEO;
    case kSoundHandler: return KMP4FD_TRACK_AUDIO;
    case kTextHandler:
    case fourcc_le("sbtl"): return KMP4FD_TRACK_TEXT;
    default: return KMP4FD_TRACK_OTHER;
  }
}

bool Track::has_samples() const {
  return sizes.count > 0 && chunk_runs.count > 0 && time_runs.count > 0 && chunk_offsets.count > 0;
}

// Asks whether the tables were located, not whether they have entries, so a track with empty
// tables can pass here and fail has_samples.
bool Track::is_complete() const {
  return kind() != KMP4FD_TRACK_OTHER && timescale > 0 && sizes.offset > 0 && chunk_runs.offset > 0 &&
         time_runs.offset > 0 && chunk_offsets.offset > 0;
}

bool Track::is_seekable() const {
  if (kind() != KMP4FD_TRACK_VIDEO) return kind() == KMP4FD_TRACK_AUDIO;
  return has_sync_table() ||
         is_one_of(format, {fourcc_le("avc1"), fourcc_le("avcC"), fourcc_le("H264"), fourcc_le("h264"),
                            fourcc_le("s264"), fourcc_le("hvc1"), fourcc_le("hev1"), fourcc_le("mp4v"),
                            fourcc_le("m4s2"), fourcc_le("h263"), fourcc_le("s263"), fourcc_le("vc-1"),
                            fourcc_le("dvc1")});
}

int Track::copy_format(uint32_t description, uint8_t* buffer, int* length) const {
  if (!length) return KMP4FD_ERR_FAIL;
  // Description 0 wraps round to the largest uint32_t, fails the bound and so gets config(), as
  // does a description without a configuration of its own. The bound has to come first, as it
  // guards the array access.
  const bool has_own = description - 1 < kMaxSampleEntries && !configs[description - 1].empty();
  const Bytes main = has_own ? configs[description - 1] : config();
  const Bytes extra = main.empty() ? Bytes() : extra_config;
  if (main.size() + extra.size() > INT_MAX) return KMP4FD_ERR_FAIL;
  *length = static_cast<int>(main.size() + extra.size());
  // The length is set by now, so a call with a null buffer serves to ask for it.
  if (buffer) {
    copy_bytes(buffer, main);
    copy_bytes(buffer + main.size(), extra);
  }
  return KPIX_PARSER_OK;
}

kmp4fd_vid_info Track::video_info() const {
  constexpr int kMargin = 32768;
  return {.index = index,
          .fourcc = format,
          .max_sample_bytes = max_sample_bytes(*this, kMargin),
          .width = entry.width,
          .height = entry.height,
          .display_width = display_width,
          .display_height = display_height,
          .sample_count = saturate<int32_t>(sample_count()),
          .depth = entry.depth,
          .has_sync_table = has_sync_table(),
          .bytes_per_second = bytes_per_second(*this),
          .fps = frames_per_second(*this),
          .codec_id = kcmn_fcc2mt_vid(static_cast<int>(format)),
          .rotation = rotation};
}

kmp4fd_aud_info Track::audio_info() const {
  constexpr int kMargin = 4096;
  kmp4fd_aud_info info = {.index = index,
                          .fourcc = format,
                          .max_sample_bytes = max_sample_bytes(*this, kMargin),
                          .bits_per_sample = entry.sample_bits,
                          .block_align = 1,
                          .bytes_per_second = bytes_per_second(*this),
                          .codec_id = kcmn_fcc2mt_aud(static_cast<int>(format)),
                          .name = name_of(*this)};
  read_audio_config(format, config(), info);
  // The codec configuration takes precedence; the sample entry fills in what it left below 1.
  if (info.channels < 1) info.channels = entry.channels;
  if (info.sample_rate < 1) info.sample_rate = entry.sample_rate;
  unpack_language(language, info.language);
  return info;
}

kmp4fd_txt_info Track::text_info() const {
  kmp4fd_txt_info info = {.index = index,
                          .fourcc = format,
                          .block_align = 1,
                          .codec_id = kcmn_fcc2mt_sub(static_cast<int>(format)),
                          .name = name_of(*this)};
  unpack_language(language, info.language);
  return info;
}

bool Track::copy_from(const Track& other) {
  static_cast<TrackFields&>(*this) = other;
  for (uint32_t i = 0; i < kMaxSampleEntries; ++i) {
    // append adds to what is there, hence the clearing. The source must be another track, or this
    // would empty it.
    configs[i].clear();
    if (!configs[i].append(other.configs[i])) return false;
  }
  return copy_segments(other);
}

bool Track::copy_segments(const Track& other) {
  segment_index.extent = other.segment_index.extent;
  segment_index.segments.clear();
  return segment_index.segments.append(other.segment_index.segments);
}

}  // namespace kpix::mp4

int kmp4fd_sh_get_format(const kmp4fd_sh* track, uint8_t* buffer, int* length) {
  return track ? track->copy_format(0, buffer, length) : KMP4FD_ERR_FAIL;
}

void kmp4fd_sh_deinit(kmp4fd_sh* track) {
  // Assigning an empty track resets the fields; the object itself is not deleted.
  if (track) *track = {};
}
