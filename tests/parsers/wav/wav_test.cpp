/*
 * Checks the WAV reader on files assembled from RIFF chunks. MediaFile gives the description of a
 * whole file, while the Wav alias drives the reader's own create, read and seek functions. The
 * sound is a numbered sequence, so the bytes of a frame show which offset they came from.
 */
#include "parsers/wav/kwavd.h"
#include "tests/support/audio_file.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

kwavd_handle* create(const kcmn_fal_ops* ops, const kpix_time*, kwavd_info* info, int* err) {
  return kwavd_create(ops, info, err);
}
using Wav = AudioFile<kwavd_info, create, kwavd_delete, kwavd_get_frm, kwavd_seek>;

// Two channels at 100 Hz, with a stored byte rate of 250.
Data format(int tag = 1, int bits = 16) {
  // 250 differs from the real PCM rate, 100 * 2 * 2 = 400, so a result shows which of the two was
  // used.
  return riff_chunk("fmt ", le(2, tag) + le(2, 2) + le(4, 100) + le(4, 250) + le(2, 4) + le(2, bits));
}
Data sound(size_t size) { return riff_chunk("data", numbered(0, size)); }
Data wave(const Data& chunks) { return riff_chunk("RIFF", text("WAVE") + chunks); }

TEST(Wav, DescribesItsSoundInWholeSeconds) {
  // Seconds are rounded down: 4399 / 400 gives 10. The stored rate counts only when there is no
  // sample size: 1000 / 250 = 4. The 4000000000-byte case has just 8 bytes of sound, so its length
  // comes from the chunk header. The last file is cut at 38, two bytes after the format chunk, and
  // is still described.
  const struct {
    const char* name;
    Data file;
    int codec_id, bytes_per_second;
    int64_t seconds;
  } cases[] = {
      {"PCM", wave(format() + sound(4399)), 300, 400, 10},
      {"floating point", wave(format(3, 32) + sound(1600)), 0, 800, 2},
      {"no sample size", wave(format(0x31, 0) + sound(1000)), 0, 250, 4},
      {"padded chunk", wave(format() + riff_chunk("LIST", Data(25, 1)) + sound(400)), 300, 400, 1},
      {"over 2 GB", wave(format() + text("data") + le(4, 4000000000) + Data(8)), 300, 400, 10000000},
      {"ends before the data", first_bytes(wave(format() + sound(400)), 38), 300, 0, 0},
  };
  for (const auto& [name, content, codec_id, bytes_per_second, seconds] : cases) {
    const MediaFile file(content);
    const kpix_aud_desc& audio = file.details.aud[0];
    EXPECT_EQ(std::tuple(file.details.media_type, audio.codec_id, audio.sample_rate, audio.channels,
                         audio.bits_per_second, file.details.duration),
              std::tuple(2006, codec_id, 100, 2, 8 * bytes_per_second, ms(1000 * seconds)))
        << name;
  }
  EXPECT_EQ(MediaFile(cases[0].file).key_frame().result, -8);
  Wav::check_failures(cases[0].file, -8);
}

TEST(Wav, RefusesBadHeaders) {
  // The format must be complete and come before the data; it ends at byte 36, so a cut at 35
  // fails. A size of -8 plus the 8-byte chunk header would advance by 0.
  const std::pair<const char*, Data> cases[] = {
      {"empty", {}},
      {"data first", wave(sound(400) + format())},
      {"long header", wave(format() + riff_chunk("LIST", Data(1 << 20)) + sound(400))},
      {"chunk of size -8", wave(format() + text("LIST") + le(4, 0xFFFFFFF8) + sound(400))},
      {"piped", text("RIFF") + le(4, 0xFFFFFFFF) + text("WAVE") + format() + sound(400)},
      {"ends in the format", first_bytes(wave(format() + sound(400)), 35)},
      {"ends before the format", first_bytes(wave(format() + sound(400)), 14)},
  };
  for (const auto& [name, content] : cases) {
    const Wav wav(content);
    EXPECT_EQ(std::tuple(wav.error, wav.info.seekable), std::tuple(-3, 0)) << name;
  }
}

TEST(Wav, ReadsAndSeeksInsideTheDataOnly) {
  Wav wav(wave(format() + sound(1000) + riff_chunk("LIST", Data(500))));
  const AudioFrame first = wav.read(400);
  EXPECT_EQ(std::tuple(first.result, first.data, first.start, first.end),
            std::tuple(0, numbered(0, 400), 0, 1));
  // Second 2 is byte 800, which leaves 200 bytes. The short frame returns 1 and must not run on
  // into the LIST chunk.
  EXPECT_EQ(wav.seek(2), 2);
  const AudioFrame last = wav.read(400);
  EXPECT_EQ(std::tuple(last.result, last.data), std::tuple(1, numbered(800, 200)));
  // Reaching the end is not final: a seek back makes the data readable again.
  EXPECT_EQ(wav.seek(0), 0);
  EXPECT_EQ(wav.read(4).data, numbered(0, 4));
}

}  // namespace
}  // namespace kpix::test
