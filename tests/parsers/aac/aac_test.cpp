/*
 * Builds ADTS and ADIF streams from single bits and checks that the parser splits, times and seeks
 * them correctly, and that the walker measures a raw block to the byte. Strings of bits make
 * elements, elements make blocks, and adts() or adif() turn blocks into files that Aac opens.
 * walk() measures a block with no file around it. Encoded files are compared with the packets that
 * ffprobe lists.
 */
#include "common/kcmn.h"
#include "parsers/aac/kaacfd_tools.h"
#include "tests/support/audio_file.hpp"

namespace kpix::test {
namespace {

using Aac = AudioFile<kaacfd_info, kaacfd_create, kaacfd_delete, kaacfd_get_frm, kaacfd_seek>;

constexpr kpix_time kSecond = KPIX_TIME_PER_SECOND;
// 1,024 samples at 32,000 a second last 32 ms, and a second has 10,000,000 units.
constexpr kpix_time kFrameTime = 320000;  // at 32 kHz

// LC, 32 kHz, stereo, variable rate.
Data adts(const Data& payload, int blocks = 1, bool crc = false) {
  // The length field counts the header as well: 7 bytes, or 9 with a CRC.
  const uint64_t length = payload.size() + (crc ? 9 : 7);
  // The lowest bit of 0xFFF1 says that no CRC follows. In the next five bytes the length starts at
  // bit 13, and the lowest two bits hold the blocks less one, so 4 is the most. Four bytes in four
  // blocks give a length of 11 and a 3 at the end. The CRC itself is left as zeros.
  return be(2, crc ? 0xFFF0 : 0xFFF1) +
         be(5, uint64_t{0x5480} << 24 | length << 13 | 0x7FF << 2 | (blocks - 1)) + Data(crc ? 2 : 0) +
         payload;
}

Data numbered_frames(int count) {
  Data all;
  // The payload is the frame's own number, so a test can tell where a seek has landed. Each frame
  // takes 7 + 3 = 10 bytes.
  for (int i = 0; i < count; ++i) all = std::move(all) + adts(be(3, i));
  return all;
}

// The bytes, or the error; and the channels.
std::pair<int, int> walk(const Data& block, int rate = 44100) {
  const kaacd_input input = {block.data(), static_cast<int>(block.size())};
  int bytes = 0, channels = 0;
  const int result = kaacfd_kaacd_pre(rate, &input, &bytes, &channels);
  return {result == 0 ? bytes : result, channels};
}

void expect_agreement_with_ffprobe(const std::string& path, int channels) {
  SCOPED_TRACE(path);
  Aac file(read_file(path));
  ASSERT_EQ(file.error, 0);
  EXPECT_EQ(file.info.channels, channels);
  const std::vector<std::string> sizes = packet_sizes(path);
  // ffprobe counts the ADTS header in its packets, while the parser hands out the payload, hence
  // the 7.
  EXPECT_EQ(file.frame_sizes(7), sizes);
  // The time of one frame is rounded down before it is multiplied: 232,199 units at 44.1 kHz.
  EXPECT_EQ(file.info.duration, std::ssize(sizes) * (1024 * kSecond / file.info.sample_rate));
  ASSERT_EQ(file.seek(0), 0);
  // The seek before this loop is needed because frame_sizes() has read to the end. Files of more
  // than 6 channels are left out, as the walker refuses them.
  for (AudioFrame frame; channels <= 6 && (frame = file.next()).result == 0;) {
    // Nine bytes that don't belong to the frame follow it, so the walker has to find the end from
    // the block itself.
    ASSERT_EQ(walk(frame.data + Data(9), file.info.sample_rate), std::pair(int(frame.data.size()), channels));
  }
}

TEST(Aac, ReadsAndWalksThePacketsThatFfprobeFinds) {
  for (const auto& [name, channels] :
       {std::pair("stereo", 2), {"main", 1}, {"quad", 4}, {"six", 6}, {"eight", 8}, {"clicks", 2}}) {
    expect_agreement_with_ffprobe(media_path(std::string("audio/") + name + ".aac"), channels);
  }
}

TEST(Aac, ReadsRealFiles) {
  KPIX_NEEDS_CORPUS();
  expect_agreement_with_ffprobe(corpus_path("audio/adts_CBR88_8s.aac"), 2);
  expect_agreement_with_ffprobe(corpus_path("audio/adts_id3v2_cover.aac"), 2);

  Aac adif(read_file(corpus_path("audio/adif_CBR88_8s.aac")));
  EXPECT_EQ(std::tuple(adif.info.kind, adif.info.sample_rate, adif.info.channels),
            std::tuple(KAACFD_ADIF, 44100, 2));
  EXPECT_EQ(adif.seek(9 * kSecond), -KPIX_PARSER_END);  // every block was measured, up to the last byte
}

TEST(Aac, FollowsTheDurationHint) {
  // The first 1,000 frames have 10 bytes and the others 20, so an estimate from the front differs
  // from a count. 30,000 bytes at 10 a frame would be 3,000 frames (hint -1), where counting finds
  // 2,000 (hint 0). A positive hint is taken as it is.
  const Data content = numbered_frames(1000) + repeated(adts(Data(13)), 1000);
  for (const auto& [hint, duration] :
       {std::pair<kpix_time, kpix_time>(0, 2000 * kFrameTime), {-1, 3000 * kFrameTime}, {-2, 0}, {77, 77}}) {
    Aac file(content, hint);
    EXPECT_EQ(file.info.duration, duration);
    EXPECT_EQ(file.info.seekable, hint != -2);
  }
  // 2,000 frames of 32 ms last 64 s.
  EXPECT_EQ(Aac(content).info.bytes_per_second, 30000 / 64);
}

TEST(Aac, SeeksByTheIndexOrAnEstimate) {
  Aac indexed(numbered_frames(1000));
  for (const int frame : {700, 0, 156, 157, 999}) {
    // The target is one unit past the frame's start and has to land back on that start.
    EXPECT_EQ(indexed.seek(frame * kFrameTime + 1), frame * kFrameTime);
    EXPECT_EQ(indexed.next().data, be(3, frame));
  }
  EXPECT_EQ(indexed.seek(33 * kSecond), -KPIX_PARSER_END);

  // Without an index the position follows from the proportion: 16 of 32 s is half of the bytes, so
  // frame 500. With -2 there is no duration to divide by, and reading starts at frame 0. The seek
  // reports the target itself in both cases.
  for (const auto& [hint, frame] : {std::pair(32 * kSecond, 500), {-2, 0}}) {
    Aac guessed(numbered_frames(1000), hint);
    EXPECT_EQ(guessed.seek(16 * kSecond), 16 * kSecond);
    EXPECT_EQ(guessed.next().data, be(3, frame));
  }
}

TEST(Aac, TellsFramesFromWhatOnlyLooksLikeThem) {
  const Data too_short = hex("FF F1 54 80 00 5F FC");  // a length of 2
  // The ID3 tag holds three well-formed frames that must be skipped with it. Behind "crc", a
  // header whose length is shorter than itself and a frame of 5,007 bytes are passed over on the
  // way to "four".
  Aac file(id3v2(repeated(adts(text("tag")), 3)) + adts(text("one")) + adts(text("crc"), 1, true) +
           too_short + adts(Data(5000)) + adts(text("four"), 4) + adts(Data(4608)) + text("TAG"));
  EXPECT_EQ(file.next().data, text("one"));
  EXPECT_EQ(file.next().data, text("crc"));
  const AudioFrame four = file.next();
  EXPECT_EQ(four.data, text("four"));
  EXPECT_EQ(four.end - four.start, 4 * kFrameTime);
  EXPECT_EQ(file.next().result, KAACFD_ERR_FORMAT);
  // The error does not stick: the next read goes on and reports the end.
  EXPECT_EQ(file.next().result, KPIX_PARSER_END);

  EXPECT_EQ(Aac(adts(Data(9)) + Data(9)).error, KAACFD_ERR_FORMAT);
  Aac::check_failures(numbered_frames(9000), KAACFD_ERR_MEMORY);
}

// 128,000 bit/s; one program: LC, 44.1 kHz, the elements given (a pair in front by default), and a comment.
Data adif(const std::string& elements = "0001 0000 0000 00 000 0000 000 1 0000") {
  // The comment starts on a whole byte, with its length of 2 in front.
  return text("ADIF") + bits("0 00 1 00000011111010000000000 0000 0000 01 0100 " + elements) + text("\2hi");
}

TEST(Aac, ReadsAndSeeksAdifBlockByBlock) {
  Aac source(read_file(media_path("audio/stereo.aac")));
  std::vector<Data> blocks;
  Data content = adif();
  const size_t header_size = content.size();
  // The blocks are joined without headers, so the parser can find the start of one only by
  // measuring the one before it.
  for (int i = 0; i < 9; ++i) content = content + blocks.emplace_back(source.next().data);

  Aac file(content);
  EXPECT_EQ(file.info.channels, 2);
  // The header's 128,000 bit/s are 16,000 bytes a second. The duration comes from that rate, not
  // from the number of blocks.
  EXPECT_EQ(file.info.duration, kpix_time(content.size() - header_size) * kSecond / 16000);
  Data config(2);
  EXPECT_EQ(kaacfd_get_fmt(file.handle, config.data(), 2, nullptr), 0);
  // The bits are 00010 0100 0010 000: type 2 for LC, rate index 4 for 44.1 kHz, and 2 channels.
  EXPECT_EQ(config, hex("12 10"));
  for (const Data& block : blocks) EXPECT_EQ(file.next().data, block);
  EXPECT_EQ(file.next().result, KPIX_PARSER_END);
  // 500,000 lies within block 2 (464,398 to 696,597), and the seek lands on the next start, block
  // 3. Seeks in ADTS go back to the start instead.
  EXPECT_EQ(file.seek(500000), 3 * 232199);
  EXPECT_EQ(file.next().data, blocks[3]);

  Aac damaged(content + Data(9, 0xFF));
  // Nine blocks last about 0.2 s, so the seek to 1 s runs into the damage. Its first bits, 111,
  // read as an end with no element before it. After the failure, reading starts again at block 0.
  EXPECT_EQ(damaged.seek(kSecond), KAACFD_ERR_UNSUPPORTED);
  EXPECT_EQ(damaged.next().data, blocks[0]);
}

// The pieces of blocks. The scale factor codeword 0 says "no change".
const std::string kLong = "0 00 0 000001 0";  // one band
// A section with codebook 0 has neither scale factors nor coefficients. Whoever uses this piece
// has to append the three flags for pulses, TNS and gain control, 000 for none.
const std::string kSilent = "00000000" + kLong + "0000 00001";
// Codebook 13 stands for noise, whose first band carries a plain value of 9 bits.
const std::string kNoise = "00000000" + kLong + "1101 00001 111111111";
const std::string kSingle = "000 0000", kEnd = "111";
const std::string kMono = kSingle + kSilent + "000";
// Both channels share one window, so neither repeats kLong. The mask 01 announces one bit for each
// band, here a single 1.
const std::string kPair = "001 0000 1" + kLong + "01 1 00000000 0000 00001 000 00000000 0000 00001 000";
// A fill element of one byte, with the type 1101 for SBR. It may follow a pair, but is refused in
// front of the first channel.
const std::string kSbr = "110 0001 1101 1111";

TEST(AacWalker, PassesWhatEncodersRarelyWrite) {
  const std::string ones(400, '1');
  // Lengths follow from the fields: two pulses take 6 bits for the start and 2 * 9 for themselves,
  // 24 in all. The fill count 1111 with 00000010 behind it means 15 + 2 - 1 = 16 bytes, or 128
  // bits.
  const std::pair<std::string, int> cases[] = {
      {kMono + kPair + kPair + "011 0000" + kSilent + "000", 6},
      {kSingle + kSilent + "1 01" + ones.substr(0, 24) + "00", 1},                      // two pulses
      {kSingle + kSilent + "01 01 1 111111 00010 1 1 111111 0", 1},                     // TNS of order 2
      {kSingle + kSilent + "001 10 001 111111111 010" + ones.substr(0, 18), 1},         // gain control
      {kPair + kSbr + "110 1111 00000010" + ones.substr(0, 128), 2},                    // fill
      {"100 0000 1 00000001 11111111" + kMono + "100 0000 1 00000001 00 11111111", 1},  // data
      // Coupling to both sides of a pair and to a single channel: a gain for each band, then a common one.
      {"010 0000 0 001 1 0000 11 0 0000 1111" + kNoise + "000 0 0 1 0" + kMono, 1},
  };
  for (const auto& [elements, channels] : cases) {
    // Fill elements of 7 bits move the end through a byte, so that no miscounted bit hides in the padding.
    for (std::string block = elements; block.size() < elements.size() + 56; block += "1100000") {
      // The eight rounds add 0, 7, 14 up to 49 bits. These leave eight different remainders by 8,
      // so the end falls on each bit of a byte once.
      EXPECT_EQ(walk(bits(block + kEnd) + Data(9)), std::pair(int(bits(block + kEnd).size()), channels))
          << block;
    }
  }
}

TEST(AacWalker, RefusesWhatItCannotMeasure) {
  // Three pairs and a single make 7 channels, one above the 6 that the walker takes. kMono without
  // kEnd runs out of bits where the next element would start.
  const std::pair<std::string, int> cases[] = {
      {kPair + kPair + kPair + kMono + kEnd, KAACD_ERR_CHANNELS},
      {kMono, KAACD_ERR_MALFORMED},
      {kEnd, KAACD_ERR_UNSUPPORTED},
      {kSbr + kMono + kEnd, KAACD_ERR_UNSUPPORTED},
      {kSingle + "00000000 0 00 0 110010 0" + kEnd, KAACD_ERR_UNSUPPORTED},           // 50 bands of 49
      {kSingle + "00000000" + kLong + "0000 00010 000" + kEnd, KAACD_ERR_MALFORMED},  // 2 bands of 1
  };
  for (const auto& [block, error] : cases) EXPECT_EQ(walk(bits(block)).first, error) << block;
}

TEST(AacWalker, RunsInSteps) {
  const Data block = bits(kMono + kPair + kEnd);
  auto* ctx = static_cast<kaacd_ctx*>(kcmn_malloc_align32(sizeof(kaacd_ctx)));
  *ctx = {.tag = KAACD_TAG, .sample_rate = 44100, .input = {block.data(), static_cast<int>(block.size())}};
  // kaacfd_kaacd_ready() has to come before the walk, which refuses the context otherwise. The
  // channel counts are asked for after it.
  EXPECT_EQ(kaacfd_kaacd_vld(ctx), KAACD_ERR_CONTEXT);
  EXPECT_EQ(kaacfd_kaacd_ready(ctx), 0);
  EXPECT_EQ(kaacfd_kaacd_vld(ctx), 0);
  // The counts add up over the elements: 1 after the single, 1 + 2 = 3 after the pair, and an
  // error for a third element that isn't there.
  EXPECT_EQ(kaacfd_kaacd_get_ch_num(ctx, 1, 0), 1);
  EXPECT_EQ(kaacfd_kaacd_get_ch_num(ctx, 1, 1), 3);
  EXPECT_EQ(kaacfd_kaacd_get_ch_num(ctx, 1, 2), KAACD_ERR_UNSUPPORTED);
  kaacfd_kaacd_delete(ctx);
}

TEST(Aac, CountsTheChannelsOfAllAdifElements) {
  const std::pair<std::string, int> cases[] = {
      {"0001 0000 0000 00 000 0000 000 1 0000", 2},
      // A single and a pair in front, a pair behind, and the LFE.
      {"0010 0000 0001 01 000 0000 000 0 0000 1 0001 1 0010 0000", 6},
      {"0000 0001 0000 00 000 0000 000 0 0011", 1},  // a single at the side
  };
  for (const auto& [elements, channels] : cases) {
    // The block behind the header has one channel in each case, so a 2 or a 6 can come only from
    // the header's elements.
    EXPECT_EQ(Aac(adif(elements) + bits(kMono + kEnd)).info.channels, channels) << elements;
  }
}

// Fill elements of 269 bytes make a block longer than a look of 2048 bytes would see.
TEST(Aac, MeasuresBlocksOfAnyLegalLength) {
  std::string elements = kMono;
  // 15 + 255 - 1 = 269 bytes are the most that a fill element can hold. Eleven of them make 2,959.
  for (int i = 0; i < 11; ++i) elements += "110 1111 11111111" + std::string(8 * 269, '1');
  const Data block = bits(elements + kEnd);
  ASSERT_EQ(walk(block), std::pair(int(block.size()), 1));

  Aac raw(adif() + block + block);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(raw.next().data, block);
  EXPECT_EQ(raw.next().result, KPIX_PARSER_END);

  // An ADTS frame of channel configuration 0 leaves the count to the block.
  const uint64_t length = block.size() + 7;
  // 0x5400 is the 0x5480 of adts() with the channel bits cleared.
  const Data frame = be(2, 0xFFF1) + be(5, uint64_t{0x5400} << 24 | length << 13 | 0x7FF << 2) + block;
  Aac adts(frame + frame);
  EXPECT_EQ(std::tuple(adts.error, adts.info.channels), std::tuple(0, 1));
  EXPECT_EQ(adts.next().data, block);
}

}  // namespace
}  // namespace kpix::test
