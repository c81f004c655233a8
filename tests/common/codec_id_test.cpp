/*
 * Checks how codes map to codec numbers, and which frames count as key frames. The key-frame test
 * on clips cuts real streams into packets, while the other feeds handwritten bytes for the cases
 * that clips do not reach.
 */
#include "common/bytes.hpp"
#include "common/kcmn.h"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

// A code that a lookup does not know gives 299 for video, 499 for audio, 1299 for DRM and 3199 for
// the general one. Case counts: "divx" is found where "DivX" is not.
TEST(CodecId, EachKindHasItsOwnUnknown) {
  EXPECT_EQ(kcmn_fcc2mt_vid(0x30315652), 113);
  EXPECT_EQ(kcmn_fcc2mt_vid(fourcc_le("div4")), 102);
  EXPECT_EQ(kcmn_fcc2mt_vid(fourcc_le("Xvid")), 299);
  EXPECT_EQ(kcmn_fcc2mt_aud(fourcc_le("aac ")), 306);
  EXPECT_EQ(kcmn_fcc2mt_aud(0x50), 304);
  EXPECT_EQ(kcmn_fcc2mt_aud(2), 499);
  EXPECT_EQ(kcmn_fcc2mt_drm(fourcc_le("divx")), 1100);
  EXPECT_EQ(kcmn_fcc2mt_drm(fourcc_le("DivX")), 1299);
  EXPECT_EQ(kcmn_fcc2mt(0x55), 305);
  EXPECT_EQ(kcmn_fcc2mt(fourcc_le("tx3g")), 3006);
  EXPECT_EQ(kcmn_fcc2mt(fourcc_le("none")), 3199);
}

int is_key(int codec_id, const Data& frame) {
  return kcmn_is_vkeyfrm(codec_id, frame.data(), static_cast<int>(frame.size()));
}

TEST(KeyFrame, AgreesWithTheEncoders) {
  const std::pair<const char*, int> clips[] = {
      {"352.flv", 111},     {"200.flv", 111},    {"400.flv", 111},        {"h263.avi", 103},
      {"h263p.avi", 103},   {"mpeg4.avi", 102},  {"msmpeg4.avi", 117},    {"wmv2.avi", 106},
      {"libx264.avi", 104}, {"libvpx.avi", 119}, {"libvpx-vp9.avi", 121}, {"vp9_profile3.avi", 121}};
  for (const auto& [name, codec_id] : clips) {
    const std::string path = media_path("front/keys_") + name;
    // The copied stream is the packets end to end, without the container, so the sizes from
    // ffprobe are enough to cut it apart again.
    const Data stream = output_of("ffmpeg -nostdin -v quiet -i " + quoted(path) + " -c copy -f rawvideo -");
    std::string verdicts;
    auto at = stream.begin();
    for (const std::string& size : ffprobe(path, "-show_entries packet=size")) {
      verdicts += is_key(codec_id, Data(at, at + std::stoi(size))) ? 'K' : '-';
      at += std::stoi(size);
    }
    // Each clip has five packets, with keys at the first and the fourth.
    EXPECT_EQ(verdicts, "K--K-") << name;
  }
}

// A later key picture does not rescue a frame: the H.264 unit 41 has type 1 and decides before 65,
// type 5. Units ahead of the first picture are passed over, as 4001 is before 2601. Data that ends
// before the answer is no key.
TEST(KeyFrame, DecidesByTheFirstPictureAndWithinTheData) {
  const std::tuple<int, const char*, int> cases[] = {
      {104, "000001 41 00 000001 65", 0},
      {120, "000001 4001 000001 2601", 1},
      {120, "000001 0201 000001 2601", 0},
      {102, "000001B6", 0},
      {102, "00008002 08", 1},
      {111, "00008400 800000", 0},  // cut before its picture type
      {121, "88", 0},               // shows an earlier frame
      {121, "B1", 1},               // profile 3
      {121, "B2", 0},
      {118, "0000010D 00", 0},
  };
  for (const auto& [codec_id, frame, key] : cases) EXPECT_EQ(is_key(codec_id, hex(frame)), key) << frame;
}

}  // namespace
}  // namespace kpix::test
