/*
 * Checks the MPEG audio parser on files of numbered 96-byte frames, so that the number read after
 * a seek tells which bytes it reached, apart from the time it reported. The builders make plain
 * frames and Xing or VBRI headers, and the tests open the result through one wrapper to seek and
 * read. The order of calls matters: what was read before a seek can change where it lands. Files
 * with real audio are compared with ffprobe's packets instead.
 */
#include "parsers/mpeg_audio/kmp123fd.h"
#include "tests/support/audio_file.hpp"

namespace kpix::test {
namespace {

using Mp3 = AudioFile<kmp123fd_info, kmp123fd_create, kmp123fd_delete, kmp123fd_get_frm, kmp123fd_seek>;

constexpr kpix_time kSecond = KPIX_TIME_PER_SECOND;
// MPEG-1 layer III, 32 kbit/s, 48 kHz, stereo.
constexpr size_t kFrameSize = 96;
// A frame holds 1152 samples, which last 24 ms at 48 kHz.
constexpr kpix_time kFrameTime = 240000;

Data frame(const Data& content = {}) {
  // Four bytes of header and 32 of side information put the content at byte 36, where Xing and
  // VBRI headers are looked for too.
  Data bytes = hex("FF FB 14 00") + Data(32) + content;
  bytes.resize(kFrameSize);
  return bytes;
}

Data numbered_frames(int count) {
  Data all;
  for (int i = 0; i < count; ++i) all = std::move(all) + frame(be(4, i));
  return all;
}

int number_of(const AudioFrame& read) {
  // The number fills bytes 36 to 39; the top one is left out, as the counts here stay below 2^24.
  // A failed read gives -1, which is no frame's number.
  return read.result == 0 ? read.data[37] << 16 | read.data[38] << 8 | read.data[39] : -1;
}

// A frame of 192 bytes, with a table of contents for an even bit rate.
Data xing(uint32_t frames, uint32_t bytes) {
  Data head = hex("FF FB 54 00") + Data(32) + text("Xing") + be(4, 7) + be(4, frames) + be(4, bytes);
  for (int i = 0; i < 100; ++i) head.push_back(static_cast<uint8_t>(i * 256 / 100));
  head.resize(192);
  return head;
}

void expect_agreement_with_ffprobe(const std::string& path) {
  SCOPED_TRACE(path);
  Mp3 file(read_file(path));
  ASSERT_EQ(file.error, 0);
  EXPECT_THAT(
      ffprobe(path, "-select_streams a:0 -show_entries stream=sample_rate,channels"),
      testing::ElementsAre(std::to_string(file.info.sample_rate), std::to_string(file.info.channels)));
  EXPECT_EQ(file.frame_sizes(), packet_sizes(path));
}

TEST(MpegAudio, ReadsThePacketsThatFfprobeFinds) {
  for (const std::string name : {"cover.mp3", "variable.mp3", "low.mp3", "layer2.mp2"}) {
    expect_agreement_with_ffprobe(media_path("audio/" + name));
  }
}

TEST(MpegAudio, ReadsRealFiles) {
  KPIX_NEEDS_CORPUS();
  for (const std::string name :
       {"he_44khz.mp3", "mpeg25_vbr.mp3", "VBRI_44S.mp3", "bear-vbr-no-seek-table.mp3"}) {
    expect_agreement_with_ffprobe(corpus_path("audio/" + name));
  }
  EXPECT_EQ(Mp3(read_file(corpus_path("audio/free_format.mp3"))).error, KMP123FD_ERR_FORMAT);
  // Layer I, and nothing but frames; ffprobe passes over the first.
  EXPECT_EQ(Mp3(read_file(corpus_path("audio/fl1.mp1"))).frame_sizes(), std::vector<std::string>(49, "576"));
}

TEST(MpegAudio, FindsTheFirstFrameOrSaysWhyNot) {
  const Data audio = numbered_frames(3);
  // The first frame may start 131072 bytes in, but not one byte later. At byte 0 a frame is taken
  // even if a header of another layer follows, FF FD after FF FB; the same pair one byte further
  // in is refused. Frames inside an ID3v2 tag are passed over, so number 0 is read and not 9.
  const struct {
    Data content;
    int error;
    bool tags;
  } cases[] = {
      {Data(131072) + audio, 0, false},
      {Data(131073) + audio, KMP123FD_ERR_FORMAT, false},
      {hex("FF FB 14 00 00") + audio, 0, false},                         // a sync that leads nowhere
      {id3v2(frame(be(4, 9)) + frame() + Data(4000)) + audio, 0, true},  // frames inside a tag
      {text("ID3\x09") + audio, 0, false},
      {frame(), 0, false},
      {frame() + text("TAG") + Data(125), 0, true},
      {repeated(hex("FF FB 04 00"), 999), KMP123FD_ERR_FORMAT, false},                   // free format
      {Data(1) + frame() + hex("FF FD 14 00") + Data(999), KMP123FD_ERR_FORMAT, false},  // a chance pair
      {frame() + hex("FF FD 14 00") + Data(999), 0, false},
      {Data(), KPIX_PARSER_END, false},
  };
  for (const auto& [content, error, tags] : cases) {
    SCOPED_TRACE(content.size());
    Mp3 file(content);
    ASSERT_EQ(file.error, error);
    EXPECT_EQ(file.info.tags != nullptr, tags);
    if (error == 0) {
      EXPECT_EQ(number_of(file.next()), 0);
    }
  }
}

TEST(MpegAudio, WithoutAHeaderEstimatesUntilReadingHasBuiltTheIndex) {
  Mp3 file(numbered_frames(1000));
  EXPECT_EQ(file.info.duration, 24 * kSecond);
  EXPECT_EQ(file.info.bytes_per_second, 4000);
  EXPECT_EQ(file.seek(4 * kSecond), 0);
  // At 4000 bytes a second the target is byte 47998, and reading goes on at the next frame, number
  // 500 at byte 48000. The reported time stays the target's.
  EXPECT_EQ(file.seek(12 * kSecond - 5000), 12 * kSecond - 5000);
  EXPECT_EQ(number_of(file.next()), 500);
  EXPECT_EQ(file.seek(25 * kSecond), -KPIX_PARSER_END);

  EXPECT_EQ(file.seek(-1), 0);
  EXPECT_EQ(file.frame_sizes().size(), 1000u);
  // Frame 417 is the first to start after 10 s, and its end became the point.
  EXPECT_EQ(file.seek(12 * kSecond), 418 * kFrameTime);
  int length = 0;
  // Without a buffer the call tells the length and does not use up the frame, which is read next.
  EXPECT_EQ(kmp123fd_get_frm(file.handle, nullptr, 0, &length, nullptr, nullptr), 0);
  EXPECT_EQ(length, 96);
  const AudioFrame read = file.next();
  EXPECT_EQ(number_of(read), 418);
  EXPECT_EQ(read.end, 419 * kFrameTime);
}

TEST(MpegAudio, ATableOfContentsStaysInOrderWhileALongFileIsRead) {
  constexpr int kFrames = 25600;  // 614.4 s
  Mp3 file(xing(kFrames + 1, 192 + kFrames * kFrameSize) + numbered_frames(kFrames));
  EXPECT_EQ(file.info.vbr, 1);
  EXPECT_EQ(file.info.duration, kFrames * kFrameTime);
  EXPECT_EQ(file.frame_sizes().size(), size_t{kFrames});
  for (const int hundredths : {25, 50, 90}) {
    // The table's points lie 1% or 6.144 s apart, so a second more falls back to the same point.
    // An entry's step of 1/256 is worth 100 frames: for 90% it is 230, cut from 230.4, and leads
    // to frame 23000 instead of 23040.
    const kpix_time point = file.info.duration * hundredths / 100;
    EXPECT_EQ(file.seek(point + kSecond), point);
    EXPECT_EQ(number_of(file.next()), hundredths * 256 / 100 * 100);
  }
}

TEST(MpegAudio, EstimatesSurviveExtremeCounts) {
  // The target times the byte count passes 64 bits.
  Mp3 huge(xing(4000000001, 4000000192) + numbered_frames(30000));
  // The header claims one byte per frame time, so the target is byte 96 * 29000 of the audio, the
  // start of frame 29000.
  EXPECT_EQ(huge.seek(96 * 29000 * kFrameTime), 96 * 29000 * kFrameTime);
  EXPECT_EQ(number_of(huge.next()), 29000);
  EXPECT_EQ(huge.seek(INT64_MAX), -KPIX_PARSER_END);

  // The count includes the header's own frame, so 1 leaves no audio and a duration of 0. A seek
  // must still succeed without a length to divide by.
  Mp3 timeless(xing(1, 192 + 3 * kFrameSize) + numbered_frames(3));
  EXPECT_EQ(timeless.info.duration, 0);
  EXPECT_EQ(timeless.seek(600 * kSecond), 600 * kSecond);
  EXPECT_EQ(number_of(timeless.next()), 0);
}

TEST(MpegAudio, SeeksByAVbriTable) {
  // Two entries in units of 96 bytes, two bytes wide, for 50 frames each. The first says that 50
  // frames of time take 30 frames of bytes, so a target of 60 lands at time 50 on frame 30.
  const Data table = be(2, 2) + be(2, 96) + be(2, 2) + be(2, 50) + be(2, 30) + be(2, 70);
  Mp3 file(frame(text("VBRI") + Data(6) + be(4, 101 * kFrameSize) + be(4, 101) + table) +
           numbered_frames(100));
  EXPECT_EQ(file.info.vbr, 1);
  EXPECT_EQ(file.info.duration, 100 * kFrameTime);
  EXPECT_EQ(file.seek(60 * kFrameTime), 50 * kFrameTime);
  EXPECT_EQ(number_of(file.next()), 30);
}

TEST(MpegAudio, GivesTheSameInfoAgainAndSurvivesFailures) {
  const Data content = read_file(media_path("audio/cover.mp3"));
  Mp3 file(content);
  kmp123fd_info again;
  ASSERT_EQ(kmp123fd_get_info(file.handle, &again), 0);
  EXPECT_EQ(again.duration, file.info.duration);
  EXPECT_EQ(again.tags->picture_count, 1);
  EXPECT_EQ(kmp123fd_get_info(nullptr, &again), KMP123FD_ERR_HANDLE);
  Mp3::check_failures(content, KMP123FD_ERR_MEMORY);
}

}  // namespace
}  // namespace kpix::test
