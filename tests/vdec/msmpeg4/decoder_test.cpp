// Whole pictures of MS-MPEG4 v3, WMV7 and WMV8. The committed streams have the syntax that ffmpeg's encoders
// never write.
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "vdec/msmpeg4/kmp43td.h"
#include "vdec/wmv7/kwmv7td.h"
#include "vdec/wmv8/kwmv8td.h"

namespace kpix::test {
namespace {

MediaFile open_vector(const std::string& name) {
  return MediaFile(fixture_path("vdec/msmpeg4/vectors/" + name + ".wmv"));
}

// A picture goes behind its byte count, which takes four bytes.
Data unit(const Data& picture) { return be(4, picture.size()) + picture; }

const Data kOneMacroblock = be(2, 16) + be(2, 16);
// No options, one slice.
const Data kPlainSequence = hex("00 00 00 80");

TEST(MsMpeg4, VectorsGiveTheirChecksums) {
  const char* const vectors[][2] = {
      {"v3_slices", "c7476a75166de7e38165d5502fd1862a"},
      {"wmv7_mb_tables", "4f3827437d23f309c6fb5e74451329e0"},
      {"fixed_tables", "114d0e755973f396885642258f49563a"},
      {"x8_q1", "4be8de3e560932fcd10428d34ba3e4ae"},
      {"x8_q9_loop", "d4063e8dda074cf7d0a48831c5b82d9d"},
      {"x8_q20_saturate", "107d18ea2b26b7174df2ec72b80199b8"},
  };
  for (const auto& [name, checksum] : vectors)
    EXPECT_EQ(md5(open_vector(name).extract().picture.bytes()), checksum) << name;
}

// ffmpeg has another inverse transform for the two older formats.
TEST(MsMpeg4, EncodedPicturesMatchTheReferenceDecoder) {
  for (const std::string codec : {"msmpeg4", "wmv1", "wmv2"}) {
    for (const char* kind : {"_fine.wmv", "_long_runs.avi"}) {
      const std::string path = media_path("msmpeg4/" + codec + kind);
      const Picture expected = reference_picture(path);
      // The comparison doubles as the tolerance: a difference of 1 for msmpeg4 and wmv1, 0 for
      // wmv2.
      EXPECT_THAT(MediaFile(path).extract().picture, PlanesWithin(codec != "wmv2", expected)) << path;
    }
  }
}

// The sequence header in bytes 4 to 7 must allow X8, and the picture, which starts at byte 12,
// must choose it in the bit right after its five quantiser bits. That bit speaks of X8 only if the
// sequence allows it.
bool is_x8(const Data& frame) { return (frame[6] & 0x10) && (frame[13] & 4); }

// How far ffmpeg's decode may be from a frame's: it has another loop filter for ordinary WMV8 pictures, and
// another WMV chroma DC scale at odd quantisers from 5.
void expect_near_reference(int codec, const Data& frame, const Picture& ours, const Picture& reference) {
  const bool wmv8 = codec == KPIX_CODEC_WMV8;
  // A WMV8 picture has its quantiser in the top five bits of byte 13. The others have no sequence
  // header, so their picture starts at byte 8 with two type bits and then the quantiser: 0x0E
  // gives 7.
  const int quant = wmv8 ? frame[13] >> 3 : frame[8] >> 1 & 31;
  const bool x8 = wmv8 && is_x8(frame), filtered = wmv8 && !x8 && (frame[6] & 0x40);
  const bool other_scale = (wmv8 || codec == KPIX_CODEC_WMV7) && !x8 && quant >= 5 && quant % 2;
  for (int plane = 0; plane < 3; ++plane) {
    const Difference found = difference(ours, reference, plane, true);
    // The chroma scale is tested first, as its limit is the loosest and a filtered picture may
    // have both differences. At quantiser 7 WMV7 chroma needs only 29 dB, while its luma must be
    // within 1.
    if (plane > 0 && other_scale) {
      EXPECT_GE(found.psnr, 29) << plane;
    } else if (filtered) {
      EXPECT_GE(found.psnr, 49) << plane;
    } else {
      EXPECT_LE(found.largest, wmv8 ? 0 : 1) << plane;
    }
  }
}

// Seeks pass over key frames that are close together, so the packets come from ffmpeg too.
TEST(MsMpeg4, EveryKeyFrameOfRealFilesMatchesTheReferenceDecoder) {
  KPIX_NEEDS_CORPUS();
  int frames = 0, x8_frames = 0;
  for (const std::string& name : corpus_files("asf")) {
    const std::string path = corpus_path(name);
    MediaFile file(path);
    const kpix_vid_desc& video = file.details.vid[0];
    const int codec = video.codec_id;
    const bool v3 = codec == KPIX_CODEC_MP43 || codec == KPIX_CODEC_DIV3, wmv8 = codec == KPIX_CODEC_WMV8;
    if (!(v3 || wmv8 || codec == KPIX_CODEC_WMV7) || file.details.protection) continue;
    const auto stream = [&](const std::string& options) {
      return output_of("ffmpeg -v quiet -skip_frame nokey " + std::string(v3 ? "-bug 0" : "") + " -i " +
                       quoted(path) + " -map v:0 -vsync passthrough " + options + " -f rawvideo -");
    };
    // Packets are copied whether or not they are key frames, because the sizes listed by ffprobe
    // are what finds the next packet.
    const Data packets = stream("-c copy -copyinkf"), references = stream("-vf select=key");
    // The decoder wants a small header before the picture. For WMV8 it is the first eight bytes of
    // the file's own key frame, sequence header included; the others need only width and height.
    Data head = wmv8 ? file.key_frame().data : be(2, video.width) + be(2, video.height);
    if (head.empty()) continue;  // a broadcast without a data size
    head.resize(wmv8 ? 8 : 4);
    auto packet = packets.begin(), samples = references.begin();
    const auto fields = ffprobe(path, "-select_streams v:0 -show_entries packet=size,flags");
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
      const int size = std::stoi(fields[i]);
      SCOPED_TRACE(name + " at " + std::to_string(packet - packets.begin()));
      ASSERT_LE(size, packets.end() - packet);
      const Data frame = head + unit(Data(packet, packet + size));
      // Moves on before the key frame check, so that skipped packets still count.
      packet += size;
      if (!fields[i + 1].starts_with('K')) continue;
      const Picture reference(video.width, video.height);
      for (int plane = 0; plane < 3; ++plane) {
        const int count = reference.row_bytes(plane) * reference.image.h[plane];
        ASSERT_LE(count, references.end() - samples);
        // The exchange hands over the start of this plane and leaves samples at the next one.
        std::copy_n(std::exchange(samples, samples + count), count, reference.image.plane[plane]);
      }
      expect_near_reference(codec, frame, decode_frame(codec, frame, video.width, video.height).picture,
                            reference);
      ++frames;
      x8_frames += wmv8 && is_x8(frame);
    }
  }
  EXPECT_GT(x8_frames, 0);
  // Strictly more, so at least one picture was not X8.
  EXPECT_GT(frames, x8_frames);
}

TEST(MsMpeg4, Refusals) {
  // Follows the crafted bits so that the reader still has bytes after them. Used as a whole
  // picture, it starts with 1 bits where an intra picture has 0.
  const Data padding(40, 0xFF);
  // Block 0 is coded, and escapes to a run of 63.
  const Data long_run = bits("00 00010 10111 0 11 0   0110 0 1 0000011 00 1 111111 00000001");
  // A size of 1 with nothing behind it means no picture, while 0 or a set top bit is a format
  // error. The 16 written in four bytes reads as width 0 and height 16. The last row is accepted:
  // its "00 10" holds quantiser 2. With "00 00" the quantiser is 0, and with an all-zero sequence
  // header the slice count is 0, and both are refused.
  const struct {
    int codec;
    Data frame;
    int result;
  } cases[] = {
      {KPIX_CODEC_MP43, hex("00 10"), KPIXCD_ERR_NO_PICTURE},
      {KPIX_CODEC_MP43, kOneMacroblock + be(4, 1), KPIXCD_ERR_NO_PICTURE},
      {KPIX_CODEC_MP43, kOneMacroblock + be(4, 0) + padding, KPIXCD_ERR_FORMAT},
      {KPIX_CODEC_MP43, kOneMacroblock + be(4, 0x80000000) + padding, KPIXCD_ERR_FORMAT},
      {KPIX_CODEC_MP43, kOneMacroblock + unit(bits("01 00010") + padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_DIV3, kOneMacroblock + unit(long_run + padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_MP43, hex("FF FF FF FF") + unit(padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_WMV7, kOneMacroblock + unit(bits("01 00010") + padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_WMV7, kOneMacroblock + unit(bits("10 00010") + padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_WMV8, kOneMacroblock + kPlainSequence + be(4, 1), KPIXCD_ERR_NO_PICTURE},
      {KPIX_CODEC_WMV8, be(4, 16) + kPlainSequence + unit(padding), KPIXCD_ERR_NOMEM},
      {KPIX_CODEC_WMV8, kOneMacroblock + kPlainSequence + unit(padding), KPIXCD_ERR_DECODE},  // a P picture
      {KPIX_CODEC_WMV8, kOneMacroblock + kPlainSequence + unit(hex("00 00") + padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_WMV8, kOneMacroblock + be(4, 0) + unit(hex("00 10") + padding), KPIXCD_ERR_DECODE},
      {KPIX_CODEC_WMV8, kOneMacroblock + kPlainSequence + unit(hex("00 10") + padding), KPIXCD_OK},
  };
  for (const auto& row : cases)
    EXPECT_EQ(decode_frame(row.codec, row.frame, 16, 16).result, row.result) << &row - cases;
}

TEST(MsMpeg4, WhatAShortPictureLeavesOutIsGrey) {
  for (const auto& [codec, name] :
       {std::pair(KPIX_CODEC_MP43, "msmpeg4"), std::pair(KPIX_CODEC_WMV7, "wmv1")}) {
    const Data frame = MediaFile(media_path(std::string("msmpeg4/") + name + "_fine.wmv")).key_frame().data;
    const Decoded whole = decode_frame(codec, frame, 180, 100);
    // Both sides round up to whole macroblocks, 180 to 192 and 100 to 112.
    EXPECT_EQ(std::pair(whole.info.decoded_width, whole.info.decoded_height), std::pair(192, 112));
    // Forty cuts in a row let the data end at different places in the syntax. The length field
    // still promises the whole picture, and that alone must not fail the decode.
    for (size_t size = frame.size() / 2; size < frame.size() / 2 + 40; ++size) {
      const Decoded cut = decode_frame(codec, Data(frame.begin(), frame.begin() + size), 180, 100);
      ASSERT_EQ(cut.result, KPIXCD_OK) << name << size;
      // This sample is in the first macroblock row, drawn before any of the cuts. The samples
      // checked next are in the last row of their planes.
      EXPECT_EQ(cut.picture.at(0, 100, 10), whole.picture.at(0, 100, 10));
      EXPECT_EQ(std::tuple(cut.picture.at(0, 179, 99), cut.picture.at(2, 0, 49)), std::tuple(128, 128));
    }
  }
}

TEST(MsMpeg4, Wmv8CountsAnEscapedZeroAsNegativeInsideABlock) {
  // Quantiser 31; only the first block has an AC code.
  const auto samples = [](const std::string& run, const std::string& sign_and_level) {
    const Data picture =
        bits("0 0000000 11111 0 11 0   010101 0 1 0000011 00 1 1 00" + run + sign_and_level + "1 1 1 00 00");
    const Decoded decoded =
        decode_frame(KPIX_CODEC_WMV8, kOneMacroblock + kPlainSequence + unit(picture), 16, 16);
    EXPECT_EQ(decoded.result, KPIXCD_OK);
    // The DC adds the same to both corners and drops out, so only the AC code shows.
    return decoded.picture.at(0, 0, 0) - decoded.picture.at(0, 7, 0);
  };
  EXPECT_EQ(samples("001", "0 00"), 0);  // in the first row
  // At row 1, column 1: -31 * cos(pi / 16)^2 / 4 in one corner, and as much more in the next.
  EXPECT_NEAR(samples("011", "0 00"), -15, 1);
}

TEST(MsMpeg4, ReportsEachFailingAllocation) {
  const struct {
    const char* name;
    int variant;
    kpixcd_create_fn create;
    kpixcd_decode_fn decode;
    kpixcd_delete_fn destroy;
  } decoders[] = {{"v3_slices", 3, kmp43td_create, kmp43td_decode, kmp43td_delete},
                  {"wmv7_mb_tables", 3, kwmv7td_create, kwmv7td_decode, kwmv7td_delete},
                  {"x8_q1", 4, kwmv8td_create, kwmv8td_decode, kwmv8td_delete}};
  for (const auto& row : decoders) {
    Data data = open_vector(row.name).key_frame().data;
    // 7 - variant swaps 3 and 4, so each decoder is offered a variant that it must turn down.
    EXPECT_EQ(row.create(7 - row.variant, nullptr, nullptr), nullptr);
    fail_each_allocation([&](const FailingAllocation& failure) {
      int result = 0;
      const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
      kpixcd_param param = {};
      void* decoder = row.create(row.variant, &result, nullptr);
      // The second decode meets an instance that has already decoded once. The loop stops at the
      // first failure, which keeps that result for the check, and it does not run at all if create
      // reported one.
      for (int call = 0; call < 2 && result == KPIXCD_OK; ++call)
        result = row.decode(decoder, &frame, &param, nullptr, nullptr);
      // Also runs after a failed create, so destroy must accept whatever create returned.
      row.destroy(decoder);
      EXPECT_EQ(result, failure.happened() ? KPIXCD_ERR_NOMEM : KPIXCD_OK);
    });
  }
}

}  // namespace
}  // namespace kpix::test
