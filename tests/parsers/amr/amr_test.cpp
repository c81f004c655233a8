/*
 * Puts frames behind an AMR magic and checks the codec, durations, frame bounds and the end of the
 * stream. Amr drives the parser directly, while MediaFile shows what reaches the details of an
 * opened file.
 */
#include "parsers/amr/kamrfd.h"
#include "tests/support/audio_file.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

using Amr = AudioFile<kamrfd_info, kamrfd_create, kamrfd_delete, kamrfd_get_frm, kamrfd_seek>;

// The type sits above the lowest three bits: type 7 gives the byte 7 * 8 + 4 = 60.
Data frame(int type, size_t size) { return first_bytes(le(1, type << 3 | 4), size); }

TEST(Amr, CountsItsFrames) {
  const MediaFile file(text("#!AMR\n") + repeated(frame(7, 32), 50));
  // 50 frames of 20 ms last one second, and 6 + 50 * 32 = 1,606 bytes include the magic.
  const kpix_aud_desc& audio = file.details.aud[0];
  EXPECT_EQ(std::tuple(file.details.media_type, audio.codec_id, audio.sample_rate, audio.bits_per_second),
            std::tuple(2008, 309, 8000, 8 * 1606));
  EXPECT_EQ(file.details.duration, ms(1000));

  const Amr no_frames(text("#!AMR\n"));
  EXPECT_EQ(std::tuple(no_frames.error, no_frames.info.bytes_per_second), std::tuple(0, 0));
  EXPECT_EQ(Amr(text("#!AMR_MC1.0\n")).error, -5);
  EXPECT_EQ(Amr(Data()).error, -5);
  Amr::check_failures(file.file->data, -2);
}

TEST(Amr, ReadsFramesUpToOneThatIsCutShort) {
  // The last frame is cut to 5 bytes, yet it counts towards the 60 ms and is handed out.
  Amr amr(text("#!AMR-WB\n") + frame(8, 61) + frame(15, 1) + frame(0, 5));
  EXPECT_EQ(std::tuple(amr.info.codec_id, amr.info.sample_rate, amr.info.duration),
            std::tuple(310, 16000, ms(60)));
  int length = 0;
  // Without a buffer the call just tells the length. The frame stays current, and next() returns
  // it.
  EXPECT_EQ(kamrfd_get_frm(amr.handle, nullptr, 0, &length, nullptr, nullptr), 0);
  EXPECT_EQ(length, 61);
  EXPECT_EQ(amr.next().data, frame(8, 61));
  const AudioFrame empty = amr.next();
  EXPECT_EQ(std::tuple(empty.data.size(), empty.start, empty.end), std::tuple(1u, ms(20), ms(40)));
  EXPECT_EQ(amr.next().data, frame(0, 5));
  const AudioFrame end = amr.read(64);
  EXPECT_EQ(std::tuple(end.result, end.data.size()), std::tuple(1, 0u));
}

TEST(Amr, RealFilesHaveFfprobesPackets) {
  KPIX_NEEDS_CORPUS();
  for (const char* name : {"amr_nb_12k2.amr", "sample_nb_with_silence_frames.amr", "sample_wb.awb"}) {
    const std::string path = corpus_path(std::string("audio/") + name);
    const auto sizes = packet_sizes(path);
    EXPECT_EQ(Amr(read_file(path)).frame_sizes(), sizes) << name;
    EXPECT_EQ(MediaFile(path).details.duration, ms(20 * sizes.size())) << name;
  }
}

}  // namespace
}  // namespace kpix::test
