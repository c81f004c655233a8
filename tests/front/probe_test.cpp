// What the stand-alone functions read from headers.
#include "front/kpix_hevc.h"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

kpix_detail_bits details_of(int codec_id, const Data& data) {
  return kpix_get_details(codec_id, data.data(), static_cast<int>(data.size()));
}

TEST(StreamDetails, ShowWhatTheEncoderWasAskedFor) {
  // The last row gives the bytes of the first to another codec id and gets 0, so the id decides
  // how a stream is read.
  const std::tuple<const char*, int, kpix_detail_bits> cases[] = {
      {"simple.m4v", 102, 0x20011},  {"interlaced.m4v", 102, 0x140021}, {"gmc.m4v", 102, 0x720025},
      {"baseline.h264", 104, 0x11F}, {"stereo.h264", 104, 0x800828},    {"hdr10.hevc", 120, 0x6000000},
      {"hdr8.hevc", 120, 0x2000000}, {"plain10.hevc", 120, 0x4000000},  {"simple.m4v", 103, 0}};
  for (const auto& [name, codec_id, detail] : cases) {
    const Data stream = read_file(media_path("front/") + name);
    EXPECT_EQ(details_of(codec_id, stream), detail) << name;
    // Each shortened copy has a buffer of just its own size, so a read past the end is one the
    // sanitizers can see. The results do not matter here.
    for (size_t size = 0; size < 100; ++size) {
      details_of(codec_id, Data(stream.begin(), stream.begin() + size));
    }
  }
}

TEST(StreamDetails, HandMadeHeaders) {
  // In the row that starts with message 05, the two payload bytes 2D look like the type being
  // sought, so a payload must be stepped over by its size. In the last row FF adds 255 to the
  // type, giving 255 + 45 = 300, and the 2D must not be taken for type 45.
  const std::tuple<const char*, int, kpix_detail_bits> cases[] = {
      {"000001B0", 102, 0x8000},
      {"000001B0 01 000001B5 09", 102, 0x8011},
      {"00008002 08 000001B0 01", 102, 0x18000},
      {"00000106 05 02 2D2D 2D 02 8200 80", 104, 0x1000000},  // behind another message
      {"00000106 2D 01 D0 2D 02 8180 80", 104, 0x800000},     // behind a cancelled one
      {"00000106 FF2D 02 8180 80", 104, 0},                   // type 300
  };
  for (const auto& [stream, codec_id, detail] : cases) {
    EXPECT_EQ(details_of(codec_id, hex(stream)), detail) << stream;
  }
}

// The third set's number of flags is right only if the second was derived and ordered rightly.
TEST(StreamDetails, HevcFollowsPredictedReferenceSets) {
  // A predicted set carries one flag for each entry of the set before it, and one more. The first
  // set has three entries, so the second has four flags; it keeps two, so the third has three. A
  // flag of 0 is followed by a second bit that says whether the entry stays. One miscounted flag
  // shifts all later bits, and the HDR signalling at the end is no longer found.
  const Data sps = bits("0000 000 1" + std::string(96, '1') + "1 010 1 1 0  1 1 1  0 111 111111  0 00 0" +
                        "00101"                     // four sets
                        "011 010  1 1  010 1  1 1"  // -1, -3, +1
                        "1 1 1  1 1 1 00"           // -1 on each: -2, -4; 0 drops out, and -1 is not used
                        "1 0 010  1 01 1"           // +2 on each: 0 drops out, -2, +2
                        "1 0 1  1 1 1"
                        "0 00 1  0 0 1 0000 1 00001001 00010000 00001001 1");
  const uint8_t* payload = sps.data();
  EXPECT_EQ(kpix_hevc_sps_dec(&payload, static_cast<int>(sps.size())), KPIX_DETAIL_HEVC_HDR);
}

kpix_img_info info_of(int type, Data picture, int result = KPIX_OK) {
  const kpix_bitb block = {.data = picture.data(), .size = std::ssize(picture), .type = type};
  // Starts as ones so that a failed call that leaves a field unset is noticed.
  kpix_img_info info = {1, 1, 1, 1};
  EXPECT_EQ(kpix_get_img_info(&block, &info), result);
  return info;
}

TEST(PictureInfo, ReadsEachType) {
  using testing::FieldsAre;
  const std::tuple<const char*, int, int> cases[] = {{"picture.bmp", 500, 0},
                                                     {"picture.jpg", 501, 0},
                                                     {"picture.gif", 502, 0},
                                                     {"picture.png", 503, 0},
                                                     {"animated.png", 503, 1}};
  for (const auto& [name, type, flag] : cases) {
    const Data picture = read_file(media_path("front/") + name);
    EXPECT_THAT(info_of(type, picture), FieldsAre(type, 176, 144, flag)) << name;
    EXPECT_THAT(info_of(type, Data(picture.begin(), picture.begin() + 25), KPIX_ERR_FAIL),
                FieldsAre(699, 0, 0, 0));
  }
  // The height comes before the width: 01E0 is 480 and 0280 is 640. The marker FFC2 sets the last
  // field to 1.
  EXPECT_THAT(info_of(501, hex("FFD8 FFC2 0011 08 01E0 0280 03")), FieldsAre(501, 640, 480, 1));
  info_of(501, hex("FFD8 FFC1 0011 08 01E0 0280 03"), KPIX_ERR_FAIL);
  // FFFFFFF4 is -12 in 32 bits, just what the length, type and checksum of a PNG chunk add up to.
  // A 32-bit sum would be 0, and the walk would stay on this chunk for ever.
  info_of(503, Data(33) + hex("FFFFFFF4") + text("tEXt") + Data(20), KPIX_ERR_FAIL);
  info_of(504, Data(100), KPIX_ERR_UNSUPPORTED);
}

TEST(Utf8, LooksAtAllButTheLastFiveBytes) {
  // Five bytes leave nothing to look at, so even FF passes. In the row with "bars" E9 is the
  // fourth of nine bytes and is examined; in the last row it is among the final five and is not.
  // Four-byte sequences count as invalid.
  const std::pair<const char*, int> cases[] = {
      {"\xFF\xFF\xFF\xFF\xFF", 1}, {"caf\xC3\xA9 bar", 1}, {"\xE2\x82\xAC 1234", 1}, {"caf\xE9 bars", 0},
      {"\xF0\x9F\x98\x80 123", 0}, {"\x80 12345", 0},      {"\xE2\x82 123456", 0},   {"12345\xE9", 1}};
  for (const auto& [characters, valid] : cases) {
    const Data data = text(characters);
    EXPECT_EQ(kpix_check_utf8(data.data(), static_cast<int>(data.size())), valid) << characters;
  }
}

}  // namespace
}  // namespace kpix::test
