/*
 * Tests the H.263 and Sorenson decoder through its C interface, with clips held against ffmpeg's
 * pictures and with pictures written bit by bit. Clips go through decode_frame, while Instance
 * owns a bare decoder, so that a test can feed it several packets and see what it keeps from one
 * to the next. The last tests make allocations fail and pile up unfinished pictures, to fix which
 * error comes back and whether the decoder can go on.
 */
#include "tests/support/allocation.hpp"
#include "tests/support/picture.hpp"
#include "tests/vdec/h263/streams.hpp"
#include "vdec/h263/k263td.h"

namespace kpix::test {
namespace {

using testing::Each;

Data packet(const std::string& name) { return video_packet(media_path("h263/" + name)); }

// A PSNR of 0 asks for samples within 1; the others are pictures that ffmpeg deblocks differently or not at
// all.
void expect_reference(const std::string& path, int psnr) {
  SCOPED_TRACE(path);
  const Picture expected = reference_picture(path);
  const int codec = path.ends_with(".flv") ? KPIX_CODEC_SORENSON : KPIX_CODEC_H263;
  const Decoded decoded = decode_frame(codec, video_packet(path), expected.width(), expected.height());
  // Leaves only this helper, so the caller goes on to its next clip.
  ASSERT_EQ(decoded.result, 0);
  // The decoded width is in whole macroblocks: 170 gives 185 / 16 = 11 of them, so 176.
  EXPECT_EQ(decoded.info.decoded_width, (expected.width() + 15) / 16 * 16);
  if (psnr == 0) {
    EXPECT_THAT(decoded.picture, PlanesWithin(1, expected));
  }
  // With a `psnr` of 0 this holds for any two pictures, and the matcher above is the real check.
  EXPECT_GE(difference(decoded.picture, expected).psnr, psnr);
}

// Owns the decoder, so it must not be copied, or both copies would delete the same handle. The
// handle is null when creation failed.
struct Instance {
  explicit Instance(int variant = 0) : handle(k263td_create(variant, nullptr, nullptr)) {}
  ~Instance() { k263td_delete(handle); }

  int decode(Data data, Picture* out = nullptr) const {
    const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
    kpixcd_param param = {};
    return k263td_decode(handle, &frame, &param, out ? &out->image : nullptr, nullptr);
  }

  void* handle;
};

TEST(H263, MatchesTheReferenceDecoder) {
  for (const std::string name : {"baseline.avi", "gobs.avi", "custom.avi", "advanced.avi",
                                 "advanced_gobs.avi", "slices.avi", "16cif.3gp", "inter_codes.mkv"}) {
    expect_reference(media_path("h263/" + name), 0);
  }
  expect_reference(media_path("h263/deblocked.avi"), 50);
  expect_reference(media_path("h263/fine.flv"), 42);
  expect_reference(media_path("h263/false_start_code.flv"), 42);
}

TEST(H263, DecodesRealFiles) {
  KPIX_NEEDS_CORPUS();
  for (const char* name : {"mp4/h263_amr.mp4", "mp4/h263_cif_amr.3gp", "streams/h263testinput.h263"}) {
    expect_reference(corpus_path(name), 0);
  }
  for (const std::string name : {"170x120", "238x180", "keyframes_table"}) {
    expect_reference(corpus_path("flv/sorenson_" + name + ".flv"), 42);
  }
}

TEST(H263, AnswersEachKindOfInput) {
  const Data whole = packet("baseline.avi");
  // 32 x 16, so two macroblocks are needed for a complete picture.
  const std::string two_wide = sorenson_header("000 00100000 00010000");
  // The code 00010 says that only the first luma block has coefficients after its INTRADC.
  const std::string coded = sorenson_header(kOneMacroblock) + "1 00010 11111111";
  // In the two escape cases the INTRADC fills position 0, so a run of 62 puts the coefficient at 1
  // + 62 = 63, the last position, and a run of 63 would put it at 64. In the last case the width
  // is 4112, or 257 x 16. A missing macroblock means no picture yet, whereas a packet cut inside
  // the data is a decode error.
  const struct {
    const char* what;
    Data data;
    int result;
  } cases[] = {
      {"stuffing", bits(sorenson_header(kOneMacroblock) + "000000001 000000001" + kGreyMacroblock), 0},
      {"end of sequence first", hex("00 00 FC") + whole, 0},
      {"last position", bits(coded + "0000011 0 1 111110 0000001" + kFiveGreyBlocks), 0},
      {"run beyond the block", bits(coded + "0000011 0 1 111111 0000001" + kFiveGreyBlocks),
       KPIXCD_ERR_DECODE},
      {"no data", {}, KPIXCD_ERR_ARG},
      {"four bytes", hex("00 00 80 02"), KPIXCD_ERR_NO_PICTURE},
      {"a macroblock missing", bits(two_wide + kGreyMacroblock), KPIXCD_ERR_NO_PICTURE},
      {"cut", Data(whole.begin(), whole.begin() + 999), KPIXCD_ERR_DECODE},
      {"no start code", text("not a picture"), KPIXCD_ERR_DECODE},
      {"inter picture", bits(sorenson_header(kOneMacroblock, "01") + kGreyMacroblock), KPIXCD_ERR_DECODE},
      {"no width", bits(sorenson_header("000 00000000 00010000") + kGreyMacroblock), KPIXCD_ERR_DECODE},
      {"257 macroblocks wide",
       bits(sorenson_header("001 0001000000010000 0000000000010000") + kGreyMacroblock), KPIXCD_ERR_DECODE},
  };
  // Each case gets a new decoder, so no size or begun picture carries over from the one before.
  for (const auto& c : cases) EXPECT_EQ(Instance().decode(c.data), c.result) << c.what;
}

TEST(H263, KeepsItsSizeForH263ButNotForSorenson) {
  const Instance h263, sorenson;
  EXPECT_EQ(h263.decode(packet("baseline.avi")), 0);
  // A refused packet must leave the decoder and its size as they were, which the next line shows.
  EXPECT_EQ(h263.decode(packet("gobs.avi")), KPIXCD_ERR_DECODE);
  EXPECT_EQ(h263.decode(packet("advanced.avi")), 0);

  Picture grey(16, 16);
  EXPECT_EQ(sorenson.decode(packet("fine.flv")), 0);
  // The same decoder goes from the size of the clip to 16 x 16 without complaint.
  EXPECT_EQ(sorenson.decode(bits(sorenson_header(kOneMacroblock) + kGreyMacroblock), &grey), 0);
  EXPECT_THAT(grey.bytes(), Each(128));
}

TEST(H263, TakesPicturesBehindLengths) {
  const Data slices = packet("slices.avi");
  const Picture expected = reference_picture(media_path("h263/slices.avi"));
  Picture picture(expected.width(), expected.height());
  const Instance decoder(K263TD_VARIANT_LENGTHS);
  EXPECT_EQ(decoder.decode(be(4, slices.size()) + slices, &picture), 0);
  EXPECT_THAT(picture, PlanesWithin(1, expected));
  // One byte more than there is, so the length reaches past the end.
  EXPECT_EQ(decoder.decode(be(4, slices.size() + 1) + slices), KPIXCD_ERR_FORMAT);
  EXPECT_EQ(decoder.decode(be(4, 0) + slices), KPIXCD_ERR_FORMAT);
  // No such variant exists, so creation gives null.
  EXPECT_EQ(Instance(2).handle, nullptr);
}

TEST(H263, RecoversFromEachFailedAllocation) {
  const Data data = packet("advanced.avi");
  const int count = fail_each_allocation([&](const FailingAllocation& failure) {
    const Instance decoder;
    // Creating the decoder allocates too, and then there is nothing to decode with.
    if (!decoder.handle) return;
    const int result = k263td_bs(decoder.handle, data.data(), std::ssize(data), nullptr, nullptr);
    EXPECT_EQ(result, failure.happened() ? KPIXCD_ERR_NOMEM : 0);
    if (result != 0) {
      // The same decoder must take the same data afterwards, so a failed allocation may not leave
      // it half set up.
      EXPECT_EQ(decoder.decode(data), 0);
    }
  });
  // Guards against a run in which hardly any allocation was reached and the checks above proved
  // little.
  EXPECT_GT(count, 3);
}

TEST(H263, GivesUpOnARunOfUnfinishedPictures) {
  // One macroblock of the two that the width asks for.
  const Data begun = bits(sorenson_header("000 00100000 00010000") + kGreyMacroblock);
  Data data;
  // The data grows by one unfinished picture each round and goes to a new decoder in a single
  // call. Up to four count as no picture; from the fifth on it is a decode error.
  for (int count = 1; count < 7; ++count) {
    data = data + be(4, begun.size()) + begun;
    void* decoder = k263td_create(K263TD_VARIANT_LENGTHS, nullptr, nullptr);
    const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
    kpixcd_param param = {};
    EXPECT_EQ(k263td_decode(decoder, &frame, &param, nullptr, nullptr),
              count <= 4 ? KPIXCD_ERR_NO_PICTURE : KPIXCD_ERR_DECODE);
    k263td_delete(decoder);
  }
}

}  // namespace
}  // namespace kpix::test
