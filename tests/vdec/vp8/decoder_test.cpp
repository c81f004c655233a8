/*
 * Decodes VP8 key frames through the C interface and compares the decoder's own frame buffer with
 * pictures from a reference decoder. Packets are wrapped by unit() in the header that the decoder
 * expects, and Instance owns a decoder, feeds it and makes the comparison. Several tests keep one
 * instance through changes of size, refused input or a failed allocation, so state left behind
 * would spoil a later picture. The last test leaves out the header and drives the decoding steps
 * by hand.
 */
#include "vdec/vp8/decoder.hpp"

#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "vdec/vp8/kvp8td.h"

namespace kpix::test {
namespace {

// The header is twelve bytes: the frame's size in four, little-endian, then eight zeros. Several
// units can follow one another in one buffer.
Data unit(const Data& frame) { return le(4, frame.size()) + Data(8) + frame; }

Data packet(const std::string& name, int index = 0) { return video_packet(media_path("vp8/" + name), index); }

// Chroma of an odd size is halved downwards, so that is the size to draw it at.
Picture with_whole_chroma(Picture picture) {
  // A width of 175 gives 87 chroma columns here instead of 88. The recorded sizes change, while
  // the buffers stay as they were allocated.
  for (const int k : {1, 2}) {
    picture.image.w[k] = picture.width() / 2;
    picture.image.h[k] = picture.height() / 2;
  }
  return picture;
}

struct Instance {
  ~Instance() { kvp8td_delete(handle); }

  // The data is a copy because the frame takes a pointer to it, which has to last until the call
  // returns.
  int decode(Data data, Picture* out) {
    const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
    kpixcd_param param = {};
    return kvp8td_decode(handle, &frame, &param, out ? &out->image : nullptr, &res);
  }

  void expect_picture(const Data& data, const Picture& expected) {
    Picture picture = with_whole_chroma(Picture(expected.width(), expected.height()));
    ASSERT_EQ(decode(data, &picture), 0);
    // The size reported is that of whole macroblocks: 175x143 comes back as 176x144.
    EXPECT_EQ(res.decoded_width, (expected.width() + 15) / 16 * 16);
    EXPECT_EQ(res.decoded_height, (expected.height() + 15) / 16 * 16);
    expect_frame(expected);
  }

  // Compares the visible samples of the decoder's frame, not of the picture drawn from it, so
  // scaling plays no part. A failed ASSERT leaves this function alone, and the caller goes on.
  void expect_frame(const Picture& expected) const {
    for (int k = 0; k < 3; ++k) {
      for (int y = 0; y < expected.image.h[k]; ++y) {
        ASSERT_EQ(std::memcmp(handle->frame.at(k, 0, y), &expected.at(k, 0, y), expected.image.w[k]), 0)
            << "plane " << k << ", row " << y;
      }
    }
  }

  kvp8td_handle* handle =
      static_cast<kvp8td_handle*>(kvp8td_create(KPIXCD_VARIANT_LENGTHS, nullptr, nullptr));
  kpixcd_result res = {};
};

// On one instance, which so meets every change of size and settings.
TEST(Vp8, MatchesTheReferenceDecoder) {
  Instance instance;
  for (const std::string name : {"fine.webm", "segments.webp", "filtered.webm", "coarse.webm", "sharp.webp",
                                 "simple.webm", "partitions.webm", "tiny.webm"}) {
    SCOPED_TRACE(name);
    Data frame = packet(name);
    // Twelve bytes of RIFF header and eight of chunk header stand before the frame.
    constexpr int kRiffHeaders = 20;
    if (name.ends_with(".webp")) frame.erase(frame.begin(), frame.begin() + kRiffHeaders);
    instance.expect_picture(unit(frame), reference_picture(media_path("vp8/" + name)));
  }
}

TEST(Vp8, DecodesEveryKeyFrameOfTheTestVectors) {
  KPIX_NEEDS_CORPUS();
  int frames = 0;
  for (const std::string& name : corpus_files("streams")) {
    if (name.find("vp80") == name.npos) continue;
    const std::string path = corpus_path(name);
    const auto flags = ffprobe(path, "-show_entries packet=flags");
    for (int i = 0; i < std::ssize(flags); ++i) {
      if (!flags[i].starts_with('K')) continue;
      SCOPED_TRACE(name + ", frame " + std::to_string(i));
      // The packet's index also picks the reference picture, and a new decoder for each frame
      // keeps one key frame from helping the next.
      Instance().expect_picture(unit(video_packet(path, i)), reference_picture(path, i));
      ++frames;
    }
  }
  EXPECT_GE(frames, 8);
}

TEST(Vp8, MakesThumbnailsOfRealFiles) {
  KPIX_NEEDS_CORPUS();
  for (const std::string name : {"alpha", "cover_tags", "dash_video4"}) {
    const std::string path = corpus_path("matroska/vp8_" + name + ".webm");
    EXPECT_THAT(MediaFile(path).extract().picture, SamePlanesAs(reference_picture(path))) << name;
  }
}

TEST(Vp8, AnswersEachKindOfInput) {
  const Data key = packet("inter.webm"), inter = packet("inter.webm", 1);
  const auto patched = [&](int offset, const Data& bytes) {
    Data frame = key;
    std::ranges::copy(bytes, frame.begin() + offset);
    return unit(frame);
  };
  // Bit 4 of the first byte says that the frame is to be shown. A hidden key frame alone gives no
  // picture, but the unit after it in the same data is decoded.
  const Data hidden = patched(0, {static_cast<uint8_t>(key[0] & ~0x10)});
  // Offsets count within the frame: three bytes of tag, the start code 9D 01 2A, then width and
  // height. Each size has 14 bits under two bits of scaling, so 00 C0 is a width of 0 and is
  // refused, while 40 C0 is 64. 10 10 is 4112, or 257 macroblocks. All the cases run on one
  // instance, so a refusal must leave it fit for the next.
  const std::pair<Data, int> cases[] = {
      {{}, KPIXCD_ERR_ARG},
      {Data(4, 1), KPIXCD_ERR_NO_PICTURE},
      {unit({}), KPIXCD_ERR_FORMAT},
      {le(4, 1u << 31) + Data(8) + key, KPIXCD_ERR_FORMAT},
      {Data(5, 1), KPIXCD_ERR_DECODE},
      {unit(hex("10 00 00 9D 01 2A 10 00 10")), KPIXCD_ERR_DECODE},
      {patched(2, hex("FF")), KPIXCD_ERR_DECODE},  // the first partition's size
      {patched(5, hex("2B")), KPIXCD_ERR_DECODE},
      {patched(6, hex("00 C0")), KPIXCD_ERR_DECODE},
      {patched(8, hex("00 00")), KPIXCD_ERR_DECODE},
      {patched(6, hex("FF 3F FF 3F")), KPIXCD_ERR_DECODE},
      {unit(inter), KPIXCD_ERR_DECODE},
      {hidden, KPIXCD_ERR_NO_PICTURE},
      {hidden + unit(inter), KPIXCD_ERR_DECODE},
      {hidden + unit(key), 0},
      {patched(6, hex("40 C0 30 40")), 0},  // scaling codes
      {patched(6, hex("10 10 10 00")), 0},  // 257 macroblocks across
      {unit(hex("F0 00 00 9D 01 2A 10 00 10 00")), 0},
  };
  Instance instance;
  Picture out(32, 32);
  for (const auto& [data, result] : cases)
    EXPECT_EQ(instance.decode(data, &out), result) << testing::PrintToString(data);
  EXPECT_EQ(instance.decode(unit(key), nullptr), KPIXCD_ERR_DECODE);
  int err = 0;
  EXPECT_EQ(kvp8td_create(0, &err, nullptr), nullptr);
  EXPECT_EQ(err, KPIXCD_ERR_ARG);
}

TEST(Vp8, ReadsMissingTokensAsZeros) {
  const Data whole = packet("fine.webm");
  for (size_t size = whole.size() / 2; size < whole.size() / 2 + 3; ++size) {
    const Data cut(whole.begin(), whole.begin() + size);
    // The reference gets real zeros in place of the missing bytes. The decoder under test gets the
    // full size in the header but just the cut data. Three neighbouring lengths move the point
    // where the data runs out.
    const Decoded padded = decode_frame(KPIX_CODEC_VP8, unit(cut + Data(whole.size())), 176, 144);
    Instance().expect_picture(le(4, whole.size()) + Data(8) + cut, padded.picture);
  }
}

// A partition of the one byte FF decodes to the largest token for ever.
TEST(Vp8, GivesUpOnEndlessTokensWithoutData) {
  Picture out(32, 32);
  const auto frame = [](int side) {
    // The tag 10 10 00 is 0x1010, and shifted right by 5 it gives a first partition of 128 bytes,
    // the zeros here. The one FF after them is all the token data there is.
    return unit(hex("10 10 00 9D 01 2A") + le(2, side) + le(2, side) + Data(128) + hex("FF"));
  };
  // A side of 64 makes 16 macroblocks and still decodes; 4096 makes 65536 and is given up.
  EXPECT_EQ(Instance().decode(frame(64), &out), 0);
  EXPECT_EQ(Instance().decode(frame(4096), &out), KPIXCD_ERR_DECODE);
}

TEST(Vp8, SurvivesLackOfMemory) {
  const Data data = unit(packet("tiny.webm"));
  const Picture expected = reference_picture(media_path("vp8/tiny.webm"));
  Picture out = with_whole_chroma(Picture(9, 3));
  fail_each_allocation([&](const FailingAllocation& failure) {
    Instance instance;
    // If creation itself failed there is nothing to decode with, and the destructor then passes
    // null to kvp8td_delete.
    if (!instance.handle) return;
    const int result = instance.decode(data, &out);
    EXPECT_EQ(result, failure.happened() ? KPIXCD_ERR_DECODE : 0);
    // After a failed allocation the same instance has to decode the same data in full.
    if (failure.happened()) instance.expect_picture(data, expected);
  });
}

TEST(Vp8, StepsGiveTheSamePicture) {
  const Data frame = packet("coarse.webm");
  const Picture expected = reference_picture(media_path("vp8/coarse.webm"));
  Instance instance;
  kvp8td_handle* handle = instance.handle;
  kimgp_image out = {};
  kpixcd_bs_info info;
  // This entry point takes the bare frame, without the twelve bytes of unit(), and reports the
  // true size instead of the padded one.
  ASSERT_EQ(kvp8td_bs(handle, frame.data(), static_cast<int>(frame.size()), &out, &info), 0);
  EXPECT_THAT((std::array{info.complete, info.width, info.height}), testing::ElementsAre(1, 175, 143));

  for (const bool by_macroblock : {true, false}) {
    // Cleared so that luma left from the turn before cannot pass for a new result.
    std::memset(handle->frame.plane[0], 0, 176 * 144);
    for (int i = 0; by_macroblock && i < 11 * 9; ++i) {
      kvp8td_mode_info modes;
      kvp8td_setup_mb(handle);
      kvp8td_kfread_modes(handle, &modes);
      // A macroblock without coefficients needs prediction alone, unless it is predicted block by
      // block, which goes the full way. There the residual is made ready before the prediction
      // that uses it.
      if (kvp8td_dec_coeff(handle) == 0 && modes.y_mode != KVP8T_B_PRED) {
        kvp8td_dec_ipred_non_coef(handle);
      } else {
        kvp8td_itdq(handle, nullptr);
        kvp8td_pred_intra(handle, nullptr);
      }
    }
    // The second turn decodes the frame again from the headers already read, with no further call
    // of kvp8td_bs.
    if (!by_macroblock) kvp8td_dec_frm(handle, nullptr);
    kvp8td_init_loop_filt(handle);
    // The filter waits for the whole frame, because VP8 predicts from neighbours that are not yet
    // filtered.
    kvp8td_loop_filt_frame(handle, handle->hdr.filter_level);
    instance.expect_frame(expected);
  }
}

}  // namespace
}  // namespace kpix::test
