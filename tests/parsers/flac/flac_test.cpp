/*
 * Checks the FLAC parser against ffprobe on whole files and against streams put together by hand.
 * The hand-made ones are metadata blocks from block(), closed by flac() with a last block and one
 * known frame of 15 bytes. Each test changes one part of that stream, so the expected error or
 * value can be traced to it.
 */
#include "parsers/flac/kflacfd.h"
#include "tests/support/audio_file.hpp"

namespace kpix::test {
namespace {

using Flac = AudioFile<kflacfd_info, kflacfd_create, kflacfd_delete, kflacfd_get_frm, kflacfd_seek>;

constexpr kpix_time kSecond = KPIX_TIME_PER_SECOND;

// Frame 0 of the first example in RFC 9639, appendix D.
const Data kFrame = hex("FFF8 6918 0000 BF 03 58FD 03 128B AA9A");

// The top bit of the type marks the last metadata block, so 0x81 is padding that ends the list.
// The size takes three bytes.
Data block(int type, const Data& content) { return be(1, type) + be(3, content.size()) + content; }

// 44.1 kHz, two channels of 16 bits.
Data stream_info(int max_block = 4096, int max_frame = 15, uint64_t rate = 44100) {
  // In the 64-bit field the sample rate fills the top 20 bits and the sample count the low 36. The
  // count of 44100 gives exactly one second at the default rate.
  return block(0, be(2, 4096) + be(2, max_block) + be(3, 15) + be(3, max_frame) +
                      be(8, rate << 44 | uint64_t{0x1F} << 36 | 44100) + Data(16));
}

Data flac(const Data& blocks) { return text("fLaC") + blocks + block(0x81, {}) + kFrame; }

// Lengths in a comment block are little-endian, unlike those in the other blocks.
Data comments(const std::vector<std::string>& lines) {
  Data content = le(4, 1) + text("v") + le(4, lines.size());
  for (const std::string& line : lines) content = content + le(4, line.size()) + text(line);
  return block(4, content);
}

// The MIME type is just "m", so the format of a picture can be told from its first bytes alone.
// The 16 zero bytes stand where width, height, depth and colour count go.
Data picture(const Data& data) {
  return block(
      6, be(4, 3) + be(4, 1) + text("m") + be(4, 2) + text("de") + Data(16) + be(4, data.size()) + data);
}

void expect_agreement_with_ffprobe(const std::string& path) {
  SCOPED_TRACE(path);
  Flac file(read_file(path));
  ASSERT_EQ(file.error, 0);
  EXPECT_THAT(
      ffprobe(path, "-select_streams a:0 -show_entries stream=sample_rate,channels,bits_per_raw_sample"),
      testing::ElementsAre(std::to_string(file.info.sample_rate), std::to_string(file.info.channels),
                           std::to_string(file.info.bits_per_sample)));
  EXPECT_EQ(file.frame_sizes(), packet_sizes(path));
}

TEST(Flac, ReadsThePacketsThatFfprobeFinds) {
  for (const std::string name : {"cover", "six", "uneven", "piped"}) {
    expect_agreement_with_ffprobe(media_path("audio/" + name + ".flac"));
  }
}

TEST(Flac, ReadsRealFiles) {
  KPIX_NEEDS_CORPUS();
  for (const std::string name :
       {"bear_no_num_samples", "bear_with_id3", "flac_gif_picture", "flac_two_pictures"}) {
    const std::string path = corpus_path("audio/" + name + ".flac");
    expect_agreement_with_ffprobe(path);
    // From the sample count, which ffprobe gives in microseconds.
    const Flac file(read_file(path));
    // A count of 0 means that the stream does not give its length, so there is nothing to compare.
    if (file.info.total_samples > 0) {
      const double seconds = std::stod(ffprobe(path, "-show_entries stream=duration").at(0));
      EXPECT_NEAR(static_cast<double>(file.info.duration), seconds * kSecond, 5) << name;
    }
  }
}

TEST(Flac, TakesTheDurationFromTheHintTheSampleCountOrTheLastFrame) {
  // The hint of 77 wins although the sample count says one second.
  EXPECT_EQ(Flac(flac(stream_info()), 77).info.duration, 77);
  EXPECT_EQ(Flac(flac(stream_info())).info.duration, kSecond);
  const Flac piped(read_file(media_path("audio/piped.flac")));
  ASSERT_EQ(piped.info.total_samples, 0);
  ASSERT_LT(std::ssize(piped.file.data) - 8288, piped.info.max_frame_bytes);
  // Without a count the end of the last frame decides: two blocks of 4608 samples, 9216 in all.
  EXPECT_EQ(piped.info.duration, 2 * 4608 * kSecond / 44100);
}

TEST(Flac, SeeksToWithinAFrameOfEveryTarget) {
  Flac file(read_file(media_path("audio/uneven.flac")));
  constexpr kpix_time kFrameTime = kSecond / 16;
  // Going from the last frame to the first makes each seek a jump backwards. The frame read next
  // must start exactly where the seek said it landed.
  for (int frame = 367; frame >= 0; --frame) {
    const kpix_time landed = file.seek(frame * kFrameTime);
    ASSERT_LE(std::abs(landed - frame * kFrameTime), kFrameTime) << frame;
    const AudioFrame read = file.next();
    ASSERT_EQ(std::pair(read.start, read.end), std::pair(landed, landed + kFrameTime));
  }
  // Targets outside the file are clamped to the first and the last frame, not refused.
  EXPECT_EQ(file.seek(-1), 0);
  EXPECT_EQ(file.seek(INT64_MAX), 367 * kFrameTime);
}

TEST(Flac, SaysWhyItRefusesAFile) {
  // A leading ID3v2 tag is skipped. Minimum and maximum block sizes that differ, 4096 and 4608,
  // are refused, and so is a stream without stream info. The last case changes the header checksum
  // from BF to BE, which leaves no valid frame to find.
  const std::pair<Data, int> cases[] = {
      {id3v2(Data(2000)) + flac(stream_info()), 0},
      {Data(), KPIX_PARSER_END},
      {text("fLaX") + stream_info(), KFLACFD_ERR_NOT_FLAC},
      {flac(stream_info(4608)), KFLACFD_ERR_BLOCK_SIZES},
      {flac(stream_info(4096, 15, 0)), KFLACFD_ERR_FORMAT},
      {flac({}), KFLACFD_ERR_FORMAT},
      {text("fLaC") + stream_info() + block(0x81, {}) + hex("FFF8 6918 0000 BE 03 58FD"),
       KFLACFD_ERR_FORMAT},  // CRC
  };
  for (const auto& [content, error] : cases) EXPECT_EQ(Flac(content).error, error) << content.size();
  Flac::check_failures(read_file(media_path("audio/cover.flac")), KFLACFD_ERR_MEMORY);
}

TEST(Flac, TheFrameSearchPassesAFewStrayHeadersButNotAFlood) {
  const auto behind_strays = [](int count) {
    Data content = text("fLaC") + stream_info() + block(0x81, {});
    for (int kind = 0; kind < count; ++kind) {
      // Each stray has a valid checksum but its own mix of rate and channel bits, so it looks like
      // a frame header on its own and agrees with no other.
      const Data header = hex("FFF8") + be(1, 0x10 + kind / 8) + be(1, kind % 8 << 4) + Data(1);
      unsigned crc = 0;
      for (const uint8_t byte : header) {
        crc ^= byte;
        // CRC-8 with polynomial 0x07. The 0x107 also clears the bit shifted out of the byte: 0x80
        // becomes 0x100 ^ 0x107 = 0x07.
        for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 7 ? 0x107 : 0);
      }
      content = content + header + be(1, crc) + Data(1);
    }
    return content + Data(20000) + kFrame;
  };
  EXPECT_EQ(Flac(behind_strays(4)).next().data, kFrame);
  EXPECT_EQ(Flac(behind_strays(40)).error, KFLACFD_ERR_FORMAT);
}

TEST(Flac, PassesAFrameThatIsLargerThanPromised) {
  // The extra zero byte puts 16 bytes between the two frame headers where stream info promises at
  // most 15. The error uses up that frame, so the next read gives the second one.
  Flac file(flac(stream_info()) + Data(1) + kFrame);
  EXPECT_EQ(file.next().result, KFLACFD_ERR_FRAME_SIZE);
  EXPECT_EQ(file.next().data, kFrame);
  Data config(KFLACFD_CONFIG_BYTES);
  EXPECT_EQ(kflacfd_get_fmt(file.handle, config.data(), nullptr), 0);
  EXPECT_EQ(config, text("fLaC") + stream_info());
}

TEST(Flac, ReadsTagsBehindEmptyAndUnknownBlocks) {
  // The unknown block has 34 bytes like stream info, and its contents must not replace the sample
  // rate. The first of two titles wins, "ALBUM" without an equals sign is dropped, and a disc
  // number too large for 32 bits becomes INT32_MAX.
  const Flac file(flac(stream_info() + block(1, {}) + block(8, Data(34, 1)) +
                       comments({"title=First", "TITLE=Second", "ALBUM", "Album Artist=Band",
                                 "TRACKNUMBER=3/12", "DATE=1999-05-06", "DISCNUMBER=99999999999"}) +
                       picture(text("RIFF")) + picture(text("GIF") + Data(20000))));
  ASSERT_EQ(file.error, 0);
  const kpix_tags& tags = *file.info.tags;
  EXPECT_EQ(file.info.sample_rate, 44100);
  EXPECT_EQ(text_of(tags.text[KPIX_TAG_TITLE]), "First");
  EXPECT_EQ(text_of(tags.text[KPIX_TAG_ALBUM_ARTIST]), "Band");
  EXPECT_EQ(text_of(tags.text[KPIX_TAG_DATE]), "1999-05-06");
  EXPECT_EQ(tags.text[KPIX_TAG_ALBUM].data, nullptr);
  EXPECT_EQ(std::tuple(tags.track, tags.track_total, tags.year, tags.disc, tags.compilation),
            std::tuple(3, 12, 1999, INT32_MAX, -1));
  EXPECT_EQ(
      std::tuple(tags.picture_count, tags.pictures[0].type, tags.pictures[1].type, tags.pictures[1].size),
      std::tuple(2, KPIX_PIC_UNKNOWN, KPIX_PIC_GIF, 20003));

  // Of 17 pictures 16 are kept. The year is -1 when tags exist without a date, and the tags
  // pointer is null when there are none at all.
  const Flac pictures(flac(stream_info() + repeated(picture(text("BM")), 17)));
  EXPECT_EQ(std::pair(pictures.info.tags->picture_count, pictures.info.tags->year), std::pair(16, -1));
  EXPECT_EQ(Flac(flac(stream_info())).info.tags, nullptr);
}

}  // namespace
}  // namespace kpix::test
