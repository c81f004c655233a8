// HEVC and VP9, which other libraries decode.
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "tests/vdec/h264/streams.hpp"
#include "vdec/hevc/k265td.h"
#include "vdec/hevc/screen.hpp"
#include "vdec/vp9/kvp9td.h"

namespace kpix::test {
namespace {

std::string clip(const std::string& name) { return media_path("bridges/" + name); }
Data frame_of(const std::string& name) { return MediaFile(clip(name)).key_frame().data; }
// Puts the 12 bytes of an IVF frame header before a bare VP9 packet: its length, low byte first,
// and a timestamp of 0.
Data vp9_unit(const Data& frame) { return le(4, frame.size()) + Data(8) + frame; }
// Needs `count` to be no more than the size of `data`, since the end iterator is not checked.
Data first(Data data, size_t count) { return {data.begin(), data.begin() + count}; }

TEST(Bridges, GiveTheReferencePicture) {
  for (const char* name : {"hevc.mkv", "hevc_slices.mkv", "vp9.webm"}) {
    const Thumbnail thumbnail = MediaFile(clip(name)).extract();
    EXPECT_EQ(thumbnail.result, KPIX_OK) << name;
    EXPECT_THAT(thumbnail.picture, SamePlanesAs(reference_picture(clip(name)))) << name;
  }
}

Data top_eight_bits(const std::string& path) {
  const Data deep =
      output_of("ffmpeg -v error -noautorotate -i " + quoted(path) + " -frames:v 1 -f rawvideo -");
  Data top;
  // Each 10-bit sample comes as two bytes, low one first. 514 is 02 02: the low byte shifts down
  // to 0, the high one up to 128, which is 514 / 4. The lowest two bits are dropped, not rounded.
  for (size_t i = 0; i < deep.size(); i += 2) top.push_back(deep[i] >> 2 | deep[i + 1] << 6);
  return top;
}

TEST(Bridges, Main10GivesItsTopEightBits) {
  EXPECT_EQ(MediaFile(clip("hevc_10.mkv")).extract().picture.bytes(), top_eight_bits(clip("hevc_10.mkv")));
}

TEST(Bridges, RealFilesGiveTheReferencePicture) {
  KPIX_NEEDS_CORPUS();
  for (const char* name : {"matroska/bear-vp9-odd-dimensions.webm", "matroska/vp90-2-03-deltaq.webm",
                           "matroska/vp90-2-tiling-pedestrian.webm", "mp4/hevc_hvc1.mp4",
                           "mp4/hevc_hev1_bframes.mp4", "mp4/hevc_edit_list.mov"}) {
    const std::string path = corpus_path(name);
    EXPECT_THAT(MediaFile(path).extract().picture, SamePlanesAs(reference_picture(path))) << name;
  }
  for (const char* name :
       {"matroska/hevc10_hdr10tags.mkv", "matroska/hevc10_header_stripping.mkv", "mp4/hevc10_dovi-p81.mp4"}) {
    const std::string path = corpus_path(name);
    EXPECT_EQ(MediaFile(path).extract().picture.bytes(), top_eight_bits(path)) << name;
  }
  for (const char* name : {"vp91-2-04-yuv444.webm", "vp92-2-20-10bit-yuv420.webm"}) {
    const Data frame = MediaFile(corpus_path("matroska/") + name).key_frame().data;
    EXPECT_EQ(decode_frame(KPIX_CODEC_VP9, frame, 64, 64).result, KPIXCD_ERR_DECODE) << name;
  }
}

TEST(Bridges, RefuseWhatTheyCannotShow) {
  // The HEVC frame has its parameter sets in front, while the VP9 packet is bare and needs
  // vp9_unit before it can be decoded.
  const Data hevc = frame_of("hevc.mkv");
  const Data vp9 = video_packet(clip("vp9.webm"));
  // The size follows in the bits of the case below, as two Exp-Golomb codes. In each, 14 zeros, a
  // one and 14 bits worth 1 make 16384 - 1 + 1 = 16384.
  const Data sps_head = hex("00 00 01 42 01 01 01 60 11 11 11 90 11 11 11 11 11 5D");
  // VP9 stores each side less one in 16 bits. From the second digit of the byte 03, the digits
  // 3FFF come twice, so both sides are 16383 + 1.
  const Data huge_vp9 = hex("82 49 83 42 03 FF F3 FF F0") + Data(20, 1);
  // The results tell three failures apart: no picture where nothing decodable is found, a format
  // error where the length before a frame cannot be right, and a decode error where a frame is
  // present but damaged or of a kind that is refused. Four bytes are too few for even the VP9
  // header, and count as no picture.
  const struct {
    const char* what;
    int codec_id;
    Data frame;
    int result;
  } cases[] = {
      {"4:4:4", KPIX_CODEC_HEVC, frame_of("hevc_444.mkv"), KPIXCD_ERR_DECODE},
      {"16384 x 16384", KPIX_CODEC_HEVC,
       sps_head + bits("1 010 00000000000000100000000000001 00000000000000100000000000001 1"),
       KPIXCD_ERR_DECODE},
      {"no slice", KPIX_CODEC_HEVC, first(hevc, 120), KPIXCD_ERR_NO_PICTURE},
      {"no unit", KPIX_CODEC_HEVC, Data(64, 7), KPIXCD_ERR_NO_PICTURE},
      {"cut slice", KPIX_CODEC_HEVC, first(hevc, hevc.size() - 500), KPIXCD_ERR_DECODE},
      {"4:4:4", KPIX_CODEC_VP9, frame_of("vp9_yuv444p.webm"), KPIXCD_ERR_DECODE},
      {"10 bits", KPIX_CODEC_VP9, frame_of("vp9_yuv420p10le.webm"), KPIXCD_ERR_DECODE},
      {"16384 x 16384", KPIX_CODEC_VP9, vp9_unit(huge_vp9), KPIXCD_ERR_DECODE},
      {"cut frame", KPIX_CODEC_VP9, vp9_unit(first(vp9, 100)), KPIXCD_ERR_DECODE},
      {"length beyond the data", KPIX_CODEC_VP9, first(vp9_unit(vp9), 100), KPIXCD_ERR_FORMAT},
      {"length 0", KPIX_CODEC_VP9, Data(20), KPIXCD_ERR_FORMAT},
      {"4 bytes", KPIX_CODEC_VP9, Data(4, 1), KPIXCD_ERR_NO_PICTURE},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(decode_frame(row.codec_id, row.frame, 64, 64).result, row.result)
        << row.codec_id << " " << row.what;
  }
}

TEST(Bridges, Vp9TakesThePictureThatIsShown) {
  const Data frame = video_packet(clip("vp9.webm"));
  Data hidden = frame;
  // Clears show_frame, which is bit 1 of the first byte in a profile 0 header, so the frame
  // decodes but is not meant for display.
  hidden[0] &= ~2;
  // A superframe index, with the same marker at both ends. C9 is 110 01 001 in bits: sizes of two
  // bytes, and two frames. The hidden frame is as long as the shown one, so the same size stands
  // twice.
  const Data index = hex("C9") + le(2, frame.size()) + le(2, frame.size()) + hex("C9");
  const Picture expected = reference_picture(clip("vp9.webm"));
  // The hidden frame comes first in a unit of its own, then inside one superframe. In the last
  // case a header of another size trails the shown frame without an index, and must not replace
  // its picture.
  for (const Data& data : {vp9_unit(hidden) + vp9_unit(frame), vp9_unit(hidden + frame + index),
                           vp9_unit(frame + hex("82 49 83 42 03 FF F3 FF F0 01 01"))}) {
    EXPECT_THAT(decode_frame(KPIX_CODEC_VP9, data, 197, 135).picture, SamePlanesAs(expected));
  }
  EXPECT_EQ(decode_frame(KPIX_CODEC_VP9, vp9_unit(hidden), 197, 135).result, KPIXCD_ERR_NO_PICTURE);

  // Without a picture to draw into, only the size is told.
  void* decoder = kvp9td_create(KPIXCD_VARIANT_LENGTHS, nullptr, nullptr);
  Data data = vp9_unit(frame);
  const kpix_frame input = {.data = data.data(), .size = std::ssize(data)};
  kpixcd_param param = {};
  kpixcd_result info = {};
  EXPECT_EQ(kvp9td_decode(decoder, &input, &param, nullptr, &info), KPIXCD_OK);
  EXPECT_EQ(std::tuple(info.decoded_width, info.decoded_height, info.decoded), std::tuple(197, 135, 1));
  kvp9td_delete(decoder);
}

TEST(Bridges, HevcKeepsParameterSetsAndJoinsSlicesBehindLengths) {
  const std::string path = clip("hevc_slices.mkv");
  const Data whole = frame_of("hevc_slices.mkv");
  const Data slices = video_packet(path);
  Data config = first(whole, whole.size() - slices.size());
  // A length takes the place of the first four bytes and covers all that follows, so the sets pass
  // as one unit, with any start codes between them left inside.
  config = be(4, config.size() - 4) + Data(config.begin() + 4, config.end());

  void* decoder = k265td_create(KPIXCD_VARIANT_LENGTHS, nullptr, nullptr);
  kpixcd_param param = {};
  kpixcd_result info = {};
  const auto decode = [&](Data data, kimgp_image* out) {
    const kpix_frame frame = {.data = data.data(), .size = static_cast<int64_t>(data.size())};
    return k265td_decode(decoder, &frame, &param, out, &info);
  };
  // The sets alone give no picture, but the decoder has to keep them: the packets decoded next
  // carry only slices.
  EXPECT_EQ(decode(config, nullptr), KPIXCD_ERR_NO_PICTURE);
  EXPECT_EQ(decode(slices, nullptr), KPIXCD_OK);
  EXPECT_EQ(info.decoded_height, 136);
  Picture picture(200, 136);
  EXPECT_EQ(decode(slices, &picture.image), KPIXCD_OK);
  EXPECT_THAT(picture, SamePlanesAs(reference_picture(path)));
  // Twenty bytes end before the first slice does, so its length points past the data.
  EXPECT_EQ(decode(first(slices, 20), nullptr), KPIXCD_ERR_FORMAT);
  k265td_delete(decoder);

  int error = 0;
  EXPECT_EQ(k265td_create(KPIXCD_VARIANT_SIZE, &error, nullptr), nullptr);
  EXPECT_EQ(error, KPIXCD_ERR_ARG);
  EXPECT_EQ(kvp9td_create(KPIXCD_VARIANT_START_CODES, nullptr, nullptr), nullptr);
}

TEST(Bridges, HevcSlicesMustCoverThePictureOnce) {
  const Data whole = frame_of("hevc_slices.mkv"), packet = video_packet(clip("hevc_slices.mkv"));
  const Data sets = first(whole, whole.size() - packet.size());
  std::vector<Data> slices;
  // A start code is as long as the length it replaces, so the size of the slice just stored is
  // also the step to the next length. A length of 300 moves on by 304.
  for (auto at = packet.begin(); at != packet.end(); at += slices.back().size()) {
    slices.push_back(hex("00 00 00 01") + Data(at + 4, at + 4 + load_be<uint32_t>(&*at)));
  }
  ASSERT_EQ(slices.size(), 3u);
  // The second and third orders leave a gap, at the end and in the middle. The last one has every
  // slice, but one of them twice.
  for (const std::string order : {"012", "01", "02", "0112"}) {
    Data frame = sets;
    for (const char index : order) frame = frame + slices[index - '0'];
    EXPECT_EQ(decode_frame(KPIX_CODEC_HEVC, frame, 64, 64).result, order == "012" ? 0 : KPIXCD_ERR_DECODE)
        << order;
  }
}

// The library would make up a picture for each, and at this size two are as many as may be.
TEST(Bridges, HevcPicturesMayLackOnlySoManyReferences) {
  // An HEVC unit header has two bytes: the type, shifted left by one, and here a 1 for the lowest
  // temporal layer. Type 33 is a sequence parameter set, 34 a picture parameter set and 21 a CRA
  // picture.
  const auto unit = [](int type, const std::string& payload) { return nal(type << 1, u(8, 1) + payload); };
  // There are 20 lists, six for each of three sizes and two for the largest. The first is spelled
  // out as 16 zero differences, each a single 1 bit; the other 19 take two bits each, 01, to be
  // predicted.
  const std::string scaling_lists = "11" + ("1" + std::string(16, '1')) + u(19 * 2, 0x1555555555);
  // Three pictures at distances -1, -2 and -3, each marked as not used by the current one.
  const std::string three_earlier = ue(3) + ue(0) + "10 10 10";
  // Two later: the second of those drops out, and the first becomes a later picture, as does their own.
  const std::string moved = "1 0" + ue(1) + "1 1 1 1";
  const Data sets =
      unit(33, "0000 000 1" + std::string(96, '1') + ue(3) + ue(1) + ue(8192) + ue(2176) + "0 11" + ue(4) +
                   "1 111 111111" + scaling_lists + "00 0" + ue(2) + three_earlier + moved + "1" + ue(0)) +
      unit(34, ue(5) + ue(3) + "0 1 010");
  // Only used references count, and long-term ones add to them. Set 0 uses none, so two long-term
  // ones pass and three fail; set 1 uses three. The last two cases shift set 1, at -1, 1 and 2, by
  // 1 to 0, 2 and 3. The 0 is the picture itself and drops out, which leaves two, or three when
  // the shift itself is kept as a reference.
  const std::pair<std::string, bool> cases[] = {
      {"1 0" + ue(0), true},
      {"1 0" + ue(2), true},
      {"1 0" + ue(3), false},
      {"1 1" + ue(0), false},
      {"0 0" + ue(1) + ue(1) + "11 11" + ue(0), true},
      {"0 0" + ue(2) + ue(1) + "11 11 11" + ue(0), false},
      {"0 1" + ue(0) + "0" + ue(0) + "1 1 1 00" + ue(0), true},
      {"0 1" + ue(0) + "0" + ue(0) + "01 1 1 1" + ue(0), false},
  };
  for (const auto& [references, admitted] : cases) {
    // The fields must follow the sets above: picture set 5, two extra header bits, slice type I,
    // the output flag, then an order count of 8 bits, because the sequence set gives its width as
    // 4 more than 4.
    const Data slice = unit(21, "10" + ue(5) + "00" + ue(2) + "1" + u(8, 77) + references);
    EXPECT_EQ(hevc::Screen().admits(sets + slice), admitted) << references;
  }
}

TEST(Bridges, SurviveEveryFailingAllocation) {
  for (const char* name : {"hevc.mkv", "vp9.webm"}) {
    MediaFile file(clip(name));
    fail_each_allocation([&](const FailingAllocation& failure) {
      // An extraction may get over a failed allocation and still succeed, but may fail only if one
      // did.
      const int result = file.extract().result;
      EXPECT_TRUE(result == KPIX_OK || failure.happened()) << name;
    });
  }
}

}  // namespace
}  // namespace kpix::test
