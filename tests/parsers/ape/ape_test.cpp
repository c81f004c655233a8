/*
 * Builds files with the new and the old APE header and checks what the parser reads from them, how
 * it cuts frames and where it seeks. A frame is handed out behind 8 bytes made by head(): its
 * number, the bytes to skip, and an offset within the frame after a seek. The frames' bytes are
 * numbered through the file, so a wrong start or length shows in the data.
 */
#include "parsers/ape/kapefd.h"
#include "tests/support/audio_file.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

using Ape = AudioFile<kapefd_info, kapefd_create, kapefd_delete, kapefd_get_frm, kapefd_seek>;

struct Layout {
  int channels = 2;
  uint32_t rate = 44100;
  uint32_t frames = 10;
  uint32_t wav_header = 0;
};

// Frames of 73728 blocks and 7 bytes; the last has 1000 blocks.
Data new_file(const Layout& layout) {
  // 52 bytes of descriptor and 24 of header make 76. With the 4 bytes a frame has in the table,
  // the first of 10 frames starts at 116.
  const uint32_t first = 76 + 4 * layout.frames + layout.wav_header;
  Data file = text("MAC ") + le(4, 3990) + le(4, 52) + le(4, 24) + le(4, 4 * layout.frames) +
              le(4, layout.wav_header) + le(4, 7 * layout.frames) + Data(24) + le(4, 2000) + le(4, 73728) +
              le(4, 1000) + le(4, layout.frames) + le(2, 16) + le(2, layout.channels) + le(4, layout.rate);
  for (uint32_t i = 0; i < layout.frames; ++i) file = std::move(file) + le(4, first + 7 * i);
  // The tag shows whether the last frame ends with the audio data or runs on to the end of the
  // file.
  return file + Data(layout.wav_header) + numbered(0, 7 * layout.frames) + text("APETAGEX");
}

// Two frames of 4 bytes behind a WAV header of 4.
Data old_file(int version, int level, int flags, int channels = 1, uint32_t rate = 8000) {
  // Flag 0x04 puts 4 more bytes into the header, and 0x10 the number of entries in the seek table.
  const Data optional = Data(flags & 0x04 ? 4 : 0) + (flags & 0x10 ? le(4, 2) : Data());
  // 32 bytes of fixed fields, 4 of WAV header and two table entries of 4 come before the first
  // frame.
  const size_t first = 44 + optional.size();
  return text("MAC ") + le(2, version) + le(2, level) + le(2, flags) + le(2, channels) + le(4, rate) +
         le(4, 4) + le(4, 0) + le(4, 2) + le(4, 8) + optional + text("RIFF") + le(4, first) +
         le(4, first + 4) + numbered(0, 8);
}

Data head(int frame, int skip, int offset) { return le(2, frame) + le(2, skip) + le(4, offset); }

TEST(Ape, ReadsTheNewHeader) {
  const Data content = new_file({});
  const kpix_details details = MediaFile(content).details;
  // 9 * 73,728 + 1,000 = 664,552 blocks at 44.1 kHz last 15,069 ms.
  EXPECT_EQ(std::tuple(details.media_type, details.aud[0].codec_id, details.aud[0].bits_per_sample,
                       details.duration),
            std::tuple(2014, 336, 16, ms(15069)));
  EXPECT_EQ(Ape(content, 7).info.duration, 7);
  const Ape silent(new_file({.frames = 0}));
  EXPECT_EQ(std::tuple(silent.error, silent.info.duration), std::tuple(0, 0));
  // At 90 bytes the header is whole but the table, from 76 to 116, is cut. Such a file opens,
  // though without a table.
  for (const auto& [size, error] : {std::pair(3, -5), {11, -7}, {51, -1}, {52, -1}, {90, 0}}) {
    const Ape cut(first_bytes(content, size));
    EXPECT_EQ(cut.error, error) << size;
    EXPECT_EQ(cut.info.seek_table, nullptr);
  }
  Ape::check_failures(content, -2);
}

// Such as a damaged file's rate of -1,560,279,295 read as a signed number.
TEST(Ape, AHeaderWithoutRateOrChannelsIsMalformed) {
  // A file cut off behind its descriptor supplies the error that MediaFile has to report for the
  // files below.
  const int malformed = MediaFile(first_bytes(new_file({}), 52)).error;
  ASSERT_NE(malformed, KPIX_OK);
  const Data files[] = {new_file({.rate = 0}),
                        new_file({.rate = 0xA3000701}),
                        new_file({.channels = 0}),
                        old_file(3970, 2000, 0, 1, 0),
                        old_file(3970, 2000, 0, 1, 0x80000000),
                        old_file(3970, 2000, 0, 0, 8000)};
  for (const Data& file : files) {
    SCOPED_TRACE(&file - files);
    EXPECT_EQ(Ape(file).error, KAPEFD_ERR_HEADER);
    EXPECT_EQ(MediaFile(file).error, malformed);
  }
  // The highest rate that is positive as a signed number still passes.
  EXPECT_EQ(Ape(old_file(3970, 2000, 0, 2, 0x7FFFFFFF)).error, 0);

  // Refused when read again, a header of 1000 frames leaves no table of 10 in the record.
  Data content = new_file({});
  const Data header =
      le(4, 2000) + le(4, 73728) + le(4, 1000) + le(4, 1000) + le(2, 16) + le(2, 2) + le(4, 0);
  // 116 is where the table ends and, with no WAV header, where the parser stands once the file is
  // open. The second header is read from there, and its rate of 0 gets it refused.
  std::ranges::copy(header, content.begin() + 116);
  Ape again(content);
  EXPECT_EQ(kapefd_parse_meta_HEADER(again.handle, static_cast<uint32_t>(header.size())), KAPEFD_ERR_HEADER);
  kapefd_info info;
  ASSERT_EQ(kapefd_get_info(again.handle, &info), 0);
  // The refused header has already set the count to 1,000. A table of 10 entries kept beside it
  // would be read far past its end.
  EXPECT_EQ(info.total_frames, 1000u);
  EXPECT_EQ(info.seek_table, nullptr);
}

TEST(Ape, ReadsOldHeaders) {
  // In these cases flag 0x01 means 8 bits and 0x08 means 24, with 16 otherwise. The blocks in a
  // frame depend on the version and, at 3850, on the level.
  const struct {
    int version, level, flags, bits;
    uint32_t blocks;
  } cases[] = {{3970, 2000, 0x14, 16, 294912},
               {3900, 2000, 0x01, 8, 73728},
               {3850, 4000, 0x18, 24, 73728},
               {3850, 3000, 0x04, 16, 9216},
               {3790, 4000, 0x00, 16, 9216}};
  for (const auto& [version, level, flags, bits, blocks] : cases) {
    SCOPED_TRACE(version);
    Ape ape(old_file(version, level, flags));
    // At 8 kHz a millisecond has 8 blocks. The first frame is full and the last has 8 blocks,
    // which gives the 1.
    EXPECT_EQ(std::tuple(ape.info.bits_per_sample, ape.info.blocks_per_frame, ape.info.duration),
              std::tuple(bits, blocks, ms(blocks / 8 + 1)));
    EXPECT_EQ(ape.read(16).data, head(0, 0, 0) + numbered(0, 4));
    EXPECT_EQ(ape.read(16).data, head(1, 0, 0) + numbered(4, 4));
    EXPECT_EQ(ape.read(16).result, 1);
  }
}

TEST(Ape, FramesAreWholeWordsCountedFromTheFirst) {
  for (const int channels : {1, 2}) {
    for (const uint32_t wav_header : {0, 1, 2, 3}) {
      Ape ape(new_file({.channels = channels, .frames = 3, .wav_header = wav_header}));
      EXPECT_EQ(ape.read(32).data, head(0, 0, 0) + numbered(0, 8));
      // Frame 1 covers bytes 7 to 14. Widened to whole words it runs from 4 to 16, so 12 bytes
      // with 3 to skip. The words are counted from the first frame, so the WAV header's length
      // makes no difference.
      EXPECT_EQ(ape.read(32).data, head(1, 3, 0) + numbered(4, 12));
      const AudioFrame last = ape.read(32);
      // The last frame starts after 2 * 73,728 blocks, at 3.3436734 s, and lasts 1,000 blocks.
      EXPECT_EQ(std::tuple(last.data, last.start, last.end),
                std::tuple(head(2, 2, 0) + numbered(12, 9), 33436734, 33663492));
      EXPECT_EQ(ape.read(32).result, 1);
    }
  }
  Ape cut(first_bytes(new_file({}), 116 + 5));
  const AudioFrame frame = cut.read(32);
  // The file ends 5 bytes into the frame: they are handed out along with the error.
  EXPECT_EQ(std::tuple(frame.result, frame.data.size()), std::tuple(-3, 5u));
}

TEST(Ape, SeeksToTheBlockInALongFile) {
  // 10000 frames and 1000 blocks last 15,360,020 ms; 3 hours into that lies block 518,400,028.
  Ape ape(new_file({.rate = 48000, .frames = 10001}));
  // The target is block 518,400,000. The seek lands 28 blocks later, which is 5,833 units at 48
  // kHz.
  const kpix_time landed = ms(3 * 3600 * 1000) + 5833;
  EXPECT_EQ(ape.seek(ms(3 * 3600 * 1000)), landed);
  EXPECT_EQ(ape.seek(ms(5 * 3600 * 1000)), -4);
  const AudioFrame frame = ape.read(32);
  // 7,031 frames hold 518,381,568 blocks, which leaves 18,460 of 4 bytes each for the offset. The
  // frame starts at byte 49,217, one past a whole word, hence the skip of 1.
  EXPECT_EQ(std::tuple(frame.data, frame.start),
            std::tuple(head(7031, 1, 4 * 18460) + numbered(7 * 7031 - 1, 8), landed));
  // The offset belongs to the frame that was sought; the next one starts at 0 again.
  EXPECT_EQ(first_bytes(ape.read(32).data, 8), head(7032, 0, 0));
}

TEST(Ape, RealFilesHaveFfprobesPackets) {
  KPIX_NEEDS_CORPUS();
  // The last packet is not compared: in ffprobe it runs on into the tags.
  const std::string path = corpus_path("audio/mac-399-tagged.ape");
  auto sizes = packet_sizes(path);
  ASSERT_EQ(sizes.size(), 3u);
  sizes.pop_back();
  Ape ape(read_file(path));
  for (const std::string& size : sizes) EXPECT_EQ(std::to_string(ape.read(1 << 17).data.size()), size);
  EXPECT_EQ(ape.read(1 << 17).result, 0);
  EXPECT_EQ(ape.read(1 << 17).result, 1);
}

}  // namespace
}  // namespace kpix::test
