// Files built by hand, and the exported tools.
#include <bit>

#include "tests/parsers/flv/demuxed.hpp"

namespace kpix::test {
namespace {

// Nine bytes of header and the four of the zero size before the first tag, so tags start at byte
// 13. Bit 0 of the flags announces video and bit 2 audio: 5 is both.
Data head(int flags) { return text("FLV\1") + be(1, flags) + be(4, 9) + be(4, 0); }

// Eleven bytes of header, the data, and a trailing size that counts header and data but not
// itself. A tag is therefore 15 bytes longer than its data.
Data tag(int type, int time, const Data& data) {
  return be(1, type) + be(3, data.size()) + be(3, time) + be(4, 0) + data + be(4, data.size() + 11);
}

Data string(std::string_view name) { return be(2, name.size()) + text(name); }
Data number(double value) { return hex("00") + be(8, std::bit_cast<uint64_t>(value)); }
const Data kEnd = hex("00 00 09");

// An onMetaData call with an ECMA array. The count is written as given and need not match the
// properties, because kEnd closes the list.
Data script(int count, const Data& properties) {
  return tag(18, 0, hex("02") + string("onMetaData") + hex("08") + be(4, count) + properties + kEnd);
}

// A strict array: a count, then values without names.
Data numbers(const std::vector<double>& values) {
  Data array = hex("0A") + be(4, values.size());
  for (const double value : values) array = array + number(value);
  return array;
}

// A Sorenson picture of 176x144.
Data picture(int time, bool key, size_t filler = 0) {
  // The first byte holds the frame type, 1 for key and 2 for inter, and the codec, 2 for Sorenson.
  // With the six header bytes the data is 7 + filler bytes long.
  return tag(9, time, hex(key ? "12" : "22") + hex("00 00 84 01 82 00") + Data(filler, 0x55));
}

// Baseline, 32x48, with an emulation prevention byte behind the profile.
const Data kSps = hex("27 42 00 00 03") + bits("0000001 000000 1 011 1 0 010 011 1 1 0 0 1");
// The decoder configuration: one SPS and a PPS of one byte. length_size is the number of bytes in
// front of each NAL unit in later tags, and is stored less one.
Data avc_header(int length_size) {
  return tag(9, 0,
             hex("17 00 000000 01 42 00 00") + be(1, length_size - 1) + hex("E1") + be(2, kSps.size()) +
                 kSps + hex("01 0001 68"));
}

TEST(Flv, CreateRefusesWhatIsNotAStream) {
  // Too few bytes for the signature, a stream cut off after the flags and wrong contents give
  // different errors. Flags of 5 with only a picture are refused, since the promised audio never
  // comes. Flags of 0 are accepted in the last case because a video tag follows.
  const std::pair<Data, int> cases[] = {
      {text("FL"), KFLVD_ERR_FAIL},
      {text("FLX\1\1"), KFLVD_ERR_FORMAT},
      {text("FLV\2\1"), KFLVD_ERR_FORMAT},
      {text("FLV\1\1"), KFLVD_ERR_IO},
      {head(0) + script(0, {}), KFLVD_ERR_FORMAT},
      {head(5) + picture(0, true), KFLVD_ERR_FORMAT},
      {head(4) + tag(8, 0, hex("F0 00")), KFLVD_ERR_FORMAT},
      {head(1) + tag(9, 0, hex("11 00")), KFLVD_ERR_FORMAT},
      {head(0) + script(0, {}) + picture(0, true), 0},
  };
  for (const auto& [content, error] : cases) EXPECT_EQ(Demuxed(content).error, error) << md5(content);
}

TEST(Flv, FirstTagsGiveSizesAndRates) {
  const Data metadata = script(2, string("width") + number(64) + string("height") + number(48));
  // Sizes in the tags win over the 64x48 of the metadata, which stands only for the VP6 inter
  // frame, as that has no size. A Sorenson header with version 2 is passed over for the next tag.
  // The first VP6 frame has 11 by 9 macroblocks, 176x144, less the 2 and 1 of its adjustment byte:
  // 174x143. The AVC frame ahead of its configuration does not stop the search.
  const std::tuple<Data, int, int> videos[] = {
      {picture(0, true), 176, 144},
      {tag(9, 0, hex("12 00 00 88 01 82 00")) + picture(0, true), 176, 144},
      {tag(9, 0, hex("13 30B0 3090")), 240, 208},
      {tag(9, 0, hex("14 21 00 46 09 0B 09 0B")), 174, 143},
      {tag(9, 0, hex("15 00 000000 01 46 0000 09 0B 02 03")), 48, 32},
      {tag(9, 0, hex("24 00 80")), 64, 48},
      {tag(9, 0, hex("27 01 000000 00")) + avc_header(4), 32, 48},
  };
  for (const auto& [tags, width, height] : videos) {
    const Demuxed flv(head(1) + metadata + tags);
    EXPECT_EQ(std::pair(flv.video.width, flv.video.height), std::pair(width, height));
  }
  // The first byte holds codec, rate, sample size and channels. AAC takes rate and channels from
  // its configuration, where 11 88 means 48000 Hz mono, and falls back to the first byte when the
  // tag is not a configuration, as in AB 01. The MP3 header is found behind a stray zero byte.
  const std::tuple<const char*, int, int, int> audios[] = {
      {"3F 00", 44000, 2, 0},
      {"52 00", 8000, 1, 0},
      {"AB 01 00", 22000, 2, 0},
      {"AF 00 11 88", 48000, 1, 0},
      {"E2 00 FF E3 18 C0", 8000, 1, 8000},
  };
  for (const auto& [data, rate, channels, bit_rate] : audios) {
    const kflvd_aud_info audio = Demuxed(head(4) + tag(8, 0, hex(data))).audio;
    EXPECT_EQ(std::tuple(audio.sample_rate, audio.channels, audio.bits_per_second),
              std::tuple(rate, channels, bit_rate));
  }
}

TEST(Flv, OddPropertiesDoNotDerailTheMetadata) {
  Data deep;
  // Each three bytes are an empty name and the start of an object, so this nests 100000 deep. The
  // parser has to give up without running out of stack.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0, 0, 3});
  // Each odd property stands before a duration of 2.5 s, which is found only if the property is
  // skipped by its exact length. The duration of 9 inside the list must not be taken for that of
  // the file. The overlong name and the deep nesting end the metadata, which leaves 0.
  const std::pair<Data, int> cases[] = {
      {string("duration") + hex("02") + string("long"), 2500},
      {string("list") + hex("08") + be(4, 1) + string("duration") + number(9) + kEnd, 2500},
      {string("cues") + hex("0A") + be(4, 2) + hex("01 01 0B") + Data(10), 2500},
      {string("dur") + hex("05"), 2500},
      {string(std::string(33, 'x')) + number(1), 0},
      {deep, 0},
  };
  for (const auto& [property, duration] : cases) {
    const Data metadata = script(2, property + string("duration") + number(2.5));
    EXPECT_EQ(Demuxed(head(1) + metadata + picture(0, true)).info.duration, ms(duration));
  }
  // A NaN must not reach the conversion to a time, so it counts as no duration.
  const Data not_a_number = script(1, string("duration") + hex("00 7FF8000000000000"));
  EXPECT_EQ(Demuxed(head(1) + not_a_number + picture(0, true)).info.duration, 0);
}

TEST(Flv, BadValuesAreLoggedOnceAndALongNameEndsTheMetadata) {
  // An object whose array holds a value of type 5. It occurs twice in the script but its message
  // is expected once. Metadata that breaks off does not make the create fail.
  const Data bad = string("a") + hex("03") + string("b") + hex("0A 00000001 05");
  const Data content = head(1) + script(9, bad + bad + string(std::string(33, 'x'))) + picture(0, true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Demuxed(content).error, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "E/kflvd_metadata: invalid ecma type 5\n"
            "E/kflvd_rdbuf: string too large (33 bytes) for buffer (32 bytes)\n"
            "E/kflvd_metadata: read_property_header() failed\n");
}

TEST(Flv, AvcFramesGetStartCodes) {
  // The second length claims 9 bytes where 2 are left, so that unit is cut to what the tag holds.
  const Data frame = tag(9, 40, hex("17 01 000000 0002 6511 0009 6522"));
  Demuxed flv(head(1) + avc_header(2) + frame + frame + avc_header(1) +
              tag(9, 80, hex("27 01 000000 01 41")) + tag(9, 80, hex("17 02 000000")));
  EXPECT_EQ(flv.frame(), hex("00000001 6511 00000001 6522"));
  // The frame needs 12 bytes, two start codes of four and two units of two, so 11 are one too few.
  uint8_t small[11];
  int size = 0;
  EXPECT_EQ(kflvds_get_frm(flv.stream, small, sizeof small, &size, nullptr, nullptr), KFLVD_ERR_BUFFER);
  // The refused read has used up the second frame. The new configuration then comes out as a frame
  // of its own, and its one-byte lengths apply to the tag after it.
  EXPECT_EQ(flv.frame(), hex("00000001") + kSps + hex("00000001 68"));
  // A frame ends where the next tag begins.
  EXPECT_EQ(flv.end, ms(80));
  EXPECT_EQ(flv.frame(), hex("00000001 41"));
  flv.frame();
  EXPECT_EQ(flv.result, KPIX_PARSER_END);
}

// Key frames at 20, 2040 and 4060 ms, and a table whose later positions are `shift` bytes off.
Data indexed_file(int shift) {
  const auto metadata = [](const std::vector<double>& positions) {
    return script(2, string("duration") + number(6) + string("keyframes") + hex("03") + string("times") +
                         numbers({0.02, 2.04, 4.06, 5}) + string("filepositions") + numbers(positions) +
                         kEnd);
  };
  Data tags;
  std::vector<double> positions;
  for (int i = 0; i < 6; ++i) {
    // Numbers have a fixed width, so metadata with zeros for positions is as long as the final one
    // and can be measured before the positions are known.
    const double position = static_cast<double>(13 + metadata({0, 0, 0}).size() + tags.size());
    // The first position stays right, and so does the size of the table. The times have a fourth
    // entry without a position, which must not become a row.
    if (i % 2 == 0) positions.push_back(position + (i > 0 ? shift : 0));
    tags = tags + picture(20 + 1010 * i, i % 2 == 0, 3000);
  }
  return head(1) + metadata(positions) + tags;
}

TEST(Flv, AWrongTablePositionIsCorrected) {
  // Each tag is 3022 bytes long, so 30 and 2500 point into the body of the right tag, and 1 << 20
  // points far behind the end of the file.
  for (const int shift : {0, 30, 2500, 1 << 20}) {
    SCOPED_TRACE(shift);
    Demuxed flv(indexed_file(shift));
    EXPECT_EQ(flv.seek(ms(2040), KPIX_SEEK_AT_OR_BEFORE), ms(2040));
    EXPECT_EQ(flv.seek(ms(2040), KPIX_SEEK_NEXT), ms(4060));
    flv.frame();
    EXPECT_EQ(std::pair(flv.start, flv.end), std::pair(ms(4060), ms(5070)));
    EXPECT_EQ(flv.seek(ms(5000), KPIX_SEEK_NEXT), -1);
    EXPECT_EQ(flv.result, KPIX_PARSER_END);
    // The failed seek has not moved the stream from 4060 ms, so without a target the previous key
    // frames are 2040 and then 20.
    EXPECT_EQ(flv.seek({}, KPIX_SEEK_PREVIOUS), ms(2040));
    EXPECT_EQ(flv.seek({}, KPIX_SEEK_PREVIOUS), ms(20));
    EXPECT_EQ(flv.seek(ms(1), KPIX_SEEK_AT_OR_BEFORE), ms(20));
  }
  Demuxed flv(indexed_file(0));
  kpix_idx_entry rows[3];
  int count = 0;
  // One byte less than three rows is refused, and exactly three rows are enough.
  EXPECT_EQ(kflvd_get_idx_table(flv.container, 0, rows, sizeof rows - 1, nullptr, &count), KFLVD_ERR_BUFFER);
  ASSERT_EQ(kflvd_get_idx_table(flv.container, 0, rows, sizeof rows, nullptr, &count), 0);
  EXPECT_EQ(std::pair(count, rows[2].time), std::pair(3, ms(4060)));
}

TEST(Flv, AudioLandsOnTheFrameBeforeTheTarget) {
  Data content = head(4) + script(1, string("duration") + number(1));
  // Each frame carries its own number as data, so the read shows which tag the seek chose. The two
  // bytes before it belong to the tag and are not returned.
  for (int i = 0; i < 5; ++i) content = content + tag(8, 100 * i, hex("AF 01") + be(1, i));
  Demuxed flv(content);
  EXPECT_EQ(flv.seek(ms(250), KPIX_SEEK_AT_OR_BEFORE), ms(200));
  EXPECT_EQ(flv.frame(), hex("02"));
  EXPECT_EQ(flv.seek(ms(900), KPIX_SEEK_AT_OR_BEFORE), ms(400));
}

TEST(Flv, ACallerWalksItsOwnFile) {
  MemoryFile file(indexed_file(0));
  void* handle = file.ops.open(&file.ops, KCMN_FAL_READ);
  const auto size = static_cast<int64_t>(file.data.size());
  kflvd_tag first;
  // The first tag at byte 13 is the script, so a search limited to one tag finds no video. With -1
  // it goes on to the picture.
  EXPECT_EQ(kflvd_tag_next(&file.ops, handle, 13, KFLVD_TAG_VIDEO, 1, size, &first), KFLVD_ERR_FAIL);
  ASSERT_EQ(kflvd_tag_next(&file.ops, handle, 13, KFLVD_TAG_VIDEO, -1, size, &first), 0);

  uint8_t memory[7];
  kflvd_rdbuf buffer;
  kflvd_h263_hdr header = {};
  ASSERT_EQ(kflvd_rdbuf_init(&buffer, memory, sizeof memory, &file.ops, handle, 1), 0);
  // Skips the byte with frame type and codec. The seven bytes of memory hold just that byte and
  // the six of the picture header.
  kflvd_rdbuf_byte(&buffer, nullptr);
  EXPECT_EQ(kflvd_h263_read(&buffer, &header), 0);
  EXPECT_EQ(std::tuple(header.width, header.height, header.quantiser), std::tuple(176, 144, 4));

  kflvd_crawl crawl;
  kflvd_crawl_init_find_duration(&crawl, &file.ops, handle, &first, first.position, size);
  while (crawl.check(&crawl) == KFLVD_CHECK_GO_ON) ASSERT_GE(crawl.step(&crawl), 0);
  // Moves the file to the tag the crawl ended on, so that the read below gives the last tag, at
  // 5070 ms.
  EXPECT_EQ(crawl.position(&crawl), 0);
  kflvd_tag last;
  EXPECT_EQ(kflvd_tag_read(&file.ops, handle, &last), 0);
  EXPECT_EQ(std::pair(crawl.result, last.time), std::pair(ms(5070), ms(5070)));
  file.ops.close(handle);
}

// The key frames lie at 20, 2040 and 4060 ms.
TEST(Flv, ACallersOwnCrawlMovesTheStream) {
  const Data content = indexed_file(0);
  const auto frame_size = static_cast<int>(picture(0, true, 3000).size());
  // Frames 1 and 5 are inter frames at 1030 and 5070 ms, on either side of the target of 3000 ms.
  // The crawl has to work forwards from one and backwards from the other and reach the same key
  // frame.
  const struct {
    int frame, target, mode, landed;
  } cases[] = {{1, 3000, KPIX_SEEK_AT_OR_BEFORE, 2040},
               {1, 3000, KPIX_SEEK_NEXT, 4060},
               {5, 3000, KPIX_SEEK_AT_OR_BEFORE, 2040},
               {5, 3000, KPIX_SEEK_NEXT, 4060}};
  for (const auto& [frame, target_ms, mode, landed] : cases) {
    SCOPED_TRACE(std::to_string(frame) + " in mode " + std::to_string(mode));
    Demuxed flv(content);
    ASSERT_EQ(kflvds_get_frm(flv.stream, nullptr, 0, nullptr, nullptr, nullptr), 0);
    // Counts back from the end of the file, where six tags of equal size lie. The 15 bytes are the
    // tag header and the trailing size.
    const kflvd_tag start = {.type = KFLVD_TAG_VIDEO,
                             .data_size = frame_size - 15,
                             .time = ms(20 + 1010 * frame),
                             .position = std::ssize(content) - (6 - frame) * frame_size};
    const kpix_time target = ms(target_ms);
    kflvd_crawl crawl;
    ASSERT_EQ(kflvd_crawl_init_seek(&crawl, &start, &target, flv.stream, mode), 0);
    while (crawl.check(&crawl) == KFLVD_CHECK_GO_ON) ASSERT_GE(crawl.step(&crawl), 0);
    // Hands the place that was found to the stream, which the following read relies on.
    ASSERT_EQ(crawl.position(&crawl), 0);
    flv.frame();
    EXPECT_EQ(std::pair(crawl.result, flv.start), std::pair(ms(landed), ms(landed)));
  }
}

TEST(Flv, TheReadBufferGivesStringsThatFit) {
  Data data = string("abc") + hex("00 05 61");
  kflvd_rdbuf buffer = {.data = data.data(), .cur = data.data(), .end = data.data() + data.size()};
  char name[8] = "-------";
  // The refusal for lack of room leaves the cursor in place, since the next call still reads
  // "abc". The last string claims five bytes but has one, and must leave the name untouched.
  EXPECT_EQ(kflvd_rdbuf_ecma_str(&buffer, name, nullptr, 2), -1);
  EXPECT_EQ(kflvd_rdbuf_ecma_str(&buffer, name, nullptr, 8), 0);
  EXPECT_EQ(kflvd_rdbuf_ecma_str(&buffer, name, nullptr, 8), -1);
  EXPECT_STREQ(name, "abc");
}

TEST(Flv, TheBitStreamReadsWhatItWrote) {
  Data data(9, 0xFF);
  kflvd_bs bs;
  kflvd_bs_init(&bs, data.data(), 9, 1);
  // A start code, then 00 00 03 with an emulation prevention byte, then two Exp-Golomb codes and
  // the stop bit.
  kflvd_bs_write(&bs, 1, 32);
  kflvd_bs_write(&bs, 3, 24);
  kflvd_bs_write(&bs, 0b00111'00101'1, 11);
  // 67 of the 72 bits are used, so six more do not fit. The bytes written are rounded up to 9.
  EXPECT_EQ(kflvd_bs_write(&bs, 0, 6), -1);
  EXPECT_EQ(std::pair(kflvd_bs_bits_written(&bs), kflvd_bs_bytes_written(&bs)), std::pair(67, 9));

  EXPECT_EQ(kflvd_bs_annexb_to_ebsp(&bs), 0);
  kflvd_bs_ebsp_to_rbsp(&bs);
  // Without the start code and the 03, two zero bytes and the two zero bits of 00111 are in front:
  // 16 + 2 = 18.
  EXPECT_EQ(kflvd_bs_peek_clz(&bs), 18);
  kflvd_bs_skip(&bs, 16);
  // 00111 is 7 - 1 = 6. Below, 00101 is code 4, which as a signed value is -2.
  EXPECT_EQ(kflvd_bs_read_ue(&bs), 6u);
  EXPECT_TRUE(kflvd_bs_is_more_rbsp_data(&bs));
  EXPECT_EQ(kflvd_bs_read_se(&bs), -2);
  EXPECT_FALSE(kflvd_bs_is_more_rbsp_data(&bs));
  // Six bits are left, the stop bit and five zeros, so a peek at seven fails. The bytes started as
  // 0xFF, so writing must have cleared the unused bits.
  EXPECT_EQ(kflvd_bs_peek(&bs, 7), -1);
  EXPECT_EQ(kflvd_bs_read_rbsp_trailing_bits(&bs), 0);
  EXPECT_EQ(kflvd_bs_read(&bs, 9), 0u);
}

// The sanitizers see a block that is freed twice or never.
TEST(Flv, TheDebugAllocatorFreesWhatItRecorded) {
  kflv_memstat_init();
  kflv_memstat_init();
  std::vector<void*> blocks;
  for (int i = 0; i < 513; ++i) blocks.push_back(kflv_malloc_ext(8, __FILE__, __func__, __LINE__));
  ASSERT_THAT(blocks, testing::Each(testing::NotNull()));
  kflv_memstat_deinit();
  // Only the first and the last block are freed by name. The 511 between them have to be released
  // by the deinit above, and neither of these two calls may free a block that is already gone.
  kflv_mfree_ext(blocks.front());
  kflv_mfree_ext(blocks.back());
  kflv_memstat_deinit();
}

}  // namespace
}  // namespace kpix::test
