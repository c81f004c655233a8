/*
 * Feeds the RealVideo decoder with frames cut from files or spelled out as bit strings, and checks
 * the pictures, the error codes and the single stages of decoding. Both sources give the same
 * layout, a stream header followed by frame units, so a test can take either. The first group of
 * tests decodes whole frames and compares samples, checksums or the output of ffmpeg. The second
 * group keeps a decoder open in an `Instance`, which must get the stream header before any unit,
 * and calls the inner functions on it. Several of those tests decode a picture in one call, clear
 * its samples and repeat the work in stages.
 */
#include <map>

#include "common/bytes.hpp"
#include "parsers/realmedia/krmfd.h"
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "vdec/realvideo/krvxxt.h"
#include "vdec/realvideo/krvxxtd_tools.h"

namespace kpix::test {
namespace {

using testing::Each;

std::string vector_path(const std::string& version) {
  return fixture_path("vdec/realvideo/vectors/" + version + "_slices_160x120.rm");
}

// Every frame of a video stream, the first unless `ordinal` names another, behind the stream's header, as far
// as the file goes.
std::vector<Data> frames_of(const std::string& path, int ordinal = 0) {
  MemoryFile file(read_file(path));
  krmfd_info info;
  krmfd_handle* container = krmfd_create(&file.ops, 0, &info, nullptr);
  int index = 0;
  // `seen` counts video streams only and starts at -1, so ordinal 0 stops at the first of them,
  // whatever other streams come before it.
  for (int seen = -1; index < info.stream_count; ++index) {
    if (info.kind[index] == KRMFD_STREAM_VIDEO && ++seen == ordinal) break;
  }
  krmfds_handle* stream = krmfds_open(container, index, nullptr);
  int size = 0;
  Data header(256);
  EXPECT_EQ(krmfds_get_format(stream, header.data(), &size), 0);
  header.resize(size);
  std::vector<Data> frames;
  // The call without a buffer only asks for the size of the next frame. The call in the loop then
  // reads that same frame, straight behind the copied header.
  while (krmfds_get_frm(stream, nullptr, 0, &size, nullptr, nullptr) == 0) {
    frames.push_back(header + Data(size));
    EXPECT_EQ(krmfds_get_frm(stream, &frames.back()[header.size()], size, &size, nullptr, nullptr), 0);
  }
  krmfd_delete(container);
  return frames;
}

// The leading length counts itself: 4 + 4 + 4 + 2 + 2 + 10 + 4 + 4 = 34 bytes, plus the list of
// sizes. It is therefore also the offset of the first frame unit, which other tests here use to
// find it.
Data stream_header(const char* fourcc, int width, int height, uint32_t flags, uint32_t version,
                   Data sizes = {}) {
  return be(4, 34 + sizes.size()) + text("VIDO") + text(fourcc) + be(2, width) + be(2, height) + Data(10) +
         be(4, flags) + be(4, version) + sizes;
}

// A unit is 20 bytes of head, 8 bytes of table for each segment, then the segments. The length
// covers all three, and the offsets count from the end of the table. Two segments of 10 bytes give
// length 20 + 16 + 20 = 56 and offsets 0 and 10.
Data frame_unit(const std::vector<std::string>& segments) {
  Data table, data;
  for (const std::string& segment : segments) {
    table = table + be(4, 1) + be(4, data.size());
    data = data + bits(segment);
  }
  return be(4, 20 + table.size() + data.size()) + Data(12) + be(4, segments.size()) + table + data;
}

// The codec id is that of version 1 for all callers, even with headers of versions 2 to 4, so the
// decoder has to take the version from the stream header.
Decoded decode(const Data& frame, int width = 16, int height = 16) {
  return decode_frame(KPIX_CODEC_RV10, frame, width, height);
}

TEST(RealVideo, DecodesTheVectorsOfVersions3And4) {
  EXPECT_EQ(md5(MediaFile(vector_path("rv30")).extract().picture.bytes()),
            "05cc6ca665e2363a87b180901b9c9d8a");
  EXPECT_EQ(md5(MediaFile(vector_path("rv40")).extract().picture.bytes()),
            "1cc4e99bf1ae0b2441d0e9d5dd952569");
  const Decoded decoded = decode(frames_of(vector_path("rv40"))[0], 160, 120);
  EXPECT_EQ(decoded.info.decoded_width, 160);
  // The 120 lines are rounded up to whole macroblocks: 8 rows of 16.
  EXPECT_EQ(decoded.info.decoded_height, 128);
}

TEST(RealVideo, DecodesWhatFfmpegWrites) {
  for (const std::string name : {"rv10", "rv10_dquant", "rv20", "rv20_extended"}) {
    const std::string path = media_path("realmedia/" + name + ".rm");
    const Thumbnail thumbnail = MediaFile(path).extract();
    ASSERT_EQ(thumbnail.result, 0) << name;
    const Difference found = difference(thumbnail.picture, reference_picture(path));
    EXPECT_GE(found.psnr, 48) << name;
    // Only the version 1 files are held to a largest difference of 1 per sample; for version 2 the
    // PSNR has to do.
    if (name.starts_with("rv10")) {
      EXPECT_LE(found.largest, 1) << name;
    }
  }
}

// Every intra picture of a file's video stream, against those of ffmpeg.
TEST(RealVideo, DecodesRealFiles) {
  KPIX_NEEDS_CORPUS();
  // Above this quantiser RealVideo 3 scales all the luma DC levels of an intra picture alike, where ffmpeg
  // scales only the first three so. The difference grows with the quantiser: 31 dB at 30.
  constexpr int kLastExactRv30Quantiser = 22;
  // Files cut before their index, whose first pictures are nearly flat: the frames that ffprobe flags as key.
  const std::map<std::string, std::vector<size_t>> kKeyFrames = {
      {"realmedia/rv30.rm", {0, 25, 29, 33, 37}}, {"realmedia/rv40_spygames-2MB.rmvb", {0, 237, 477}}};
  // ffmpeg reads only the first data chunk of the multirate file, which holds the fourth video stream.
  const std::map<std::string, int> kStreams = {{"realmedia/rv30_multirate.rm", 3}};
  for (const std::string& name : corpus_files("realmedia")) {
    if (name.find("/rv") == std::string::npos) continue;
    const std::string path = corpus_path(name);
    const int ordinal = kStreams.contains(name) ? kStreams.at(name) : 0;
    const kpix_vid_desc video = MediaFile(path).details.vid[ordinal];
    // Writes the intra pictures one after another without padding or marks between them.
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the frame rate,
    // which would shift all that follow.
    const Data expected = output_of("ffmpeg -nostdin -v fatal -i " + quoted(path) +
                                    " -vf 'select=eq(pict_type\\,I)' -map 0:v:" + std::to_string(ordinal) +
                                    " -vsync passthrough -f rawvideo -");
    size_t at = 0;
    std::vector<size_t> decoded_frames;
    const std::vector<Data> frames = frames_of(path, ordinal);
    for (size_t number = 0; number < frames.size(); ++number) {
      const Data& frame = frames[number];
      const Decoded decoded = decode_frame(video.codec_id, frame, video.width, video.height);
      // Frames that the decoder refuses are passed over without moving `at`. An intra picture
      // refused by mistake thus sets later pictures against the wrong reference, or leaves bytes
      // over at the end.
      if (decoded.result != 0) continue;
      decoded_frames.push_back(number);
      SCOPED_TRACE(name + " at frame " + std::to_string(number));
      Picture reference(video.width, video.height);
      for (int plane = 0; plane < 3; ++plane) {
        const size_t size = reference.row_bytes(plane) * reference.image.h[plane];
        ASSERT_LE(at + size, expected.size());
        // The exchange hands out the old position and moves `at` past the plane in one step. The
        // check before it keeps the copy inside what ffmpeg wrote.
        std::copy_n(&expected[std::exchange(at, at + size)], size, &reference.at(plane, 0, 0));
      }
      const Difference found = difference(decoded.picture, reference);
      const size_t unit = load_be<uint32_t>(frame.data());
      // The slice data starts after the 20 bytes of head and 8 for each table entry. In version 3
      // the quantiser follows 3 + 2 + 1 bits, so bits 6 to 10 of the first 16 hold it, hence the
      // shift by 5 below.
      const size_t slice = unit + 20 + 8 * load_be<uint32_t>(&frame[unit + 16]);
      if (video.codec_id == KPIX_CODEC_RV20) {
        EXPECT_GE(found.psnr, 48);
      } else if (const int quantiser = load_be<uint16_t>(&frame[slice]) >> 5 & 31;
                 video.codec_id == KPIX_CODEC_RV30 && quantiser > kLastExactRv30Quantiser) {
        // 47 dB at quantiser 25; only the multirate file goes higher, to 29 and 30.
        EXPECT_GE(found.psnr, quantiser <= 25 ? 45 : 30) << "quantiser " << quantiser;
      } else {
        // Version 4, and version 3 up to quantiser 22, must match to the last bit.
        EXPECT_LE(found.largest, video.codec_id == KPIX_CODEC_RV10 ? 1 : 0);
      }
    }
    // If ffmpeg failed and wrote nothing, the sizes could agree at 0, so at least one picture is
    // demanded.
    EXPECT_GT(at, 0u) << name;
    EXPECT_EQ(at, expected.size()) << name;
    if (kKeyFrames.contains(name)) {
      EXPECT_EQ(decoded_frames, kKeyFrames.at(name));
    }
  }
}

// An intra macroblock of RealVideo 1 or 2 without AC, and its six DCs.
std::string flat_macroblock(const std::string& dc, const std::string& type = "1 0011 ") {
  std::string macroblock = type;
  for (int block = 0; block < 6; ++block) macroblock += dc;
  return macroblock;
}

// The slice has quantiser 4 and one macroblock whose DCs of 100 come out as samples of 100. The
// time takes 8 bits here, but other stream versions want 13.
std::string rv20_slice(const std::string& type, const std::string& time = "00000000 ") {
  return type + " 0 00100 " + time + " 000000 0 " + flat_macroblock("01100100 ");
}

TEST(RealVideo, ReadsTheDcsOfVersion1) {
  const Decoded plain = decode(stream_header("RV10", 16, 16, 0, 0x10000000) +
                               frame_unit({"1 0 0 00100 000 " + flat_macroblock("11111111 ")}));
  // Eight ones do not stand for 255 but for the middle value 128, while 01100100 in other tests
  // means just 100.
  EXPECT_THAT(plain.picture.bytes(), Each(128));

  // From 100, 50 and 200 in the header, luma differences of 1, -1 and 200 are taken away, modulo 256.
  const Decoded decoded =
      decode(stream_header("RV10", 16, 16, 0, 0x10003000) +
             frame_unit({"1 0 0 00100 01100100 00110010 11001000 000 1 0011 010 1 010 0 111110 11001000"}));
  const Picture& picture = decoded.picture;
  // The first block of each plane takes its DC from the header, so the macroblock holds only three
  // codes: 100 - 1 = 99, 99 + 1 = 100, and 100 - 200 = -100, which wraps to 156.
  EXPECT_THAT((Data{picture.at(0, 0, 0), picture.at(0, 8, 0), picture.at(0, 0, 8), picture.at(0, 8, 8),
                    picture.at(1, 0, 0), picture.at(2, 0, 0)}),
              testing::ElementsAre(100, 99, 100, 156, 50, 200));
}

// A change of quantiser in the first macroblock of a slice starts from the slice's quantiser, in both codes.
TEST(RealVideo, ChangesTheQuantiserFromTheSlices) {
  // One AC level in the first block, which the quantiser scales.
  const std::string blocks =
      "01100100 0111 0" + std::string(5, ' ') + "01100100 01100100 01100100 01100100 01100100";
  const auto picture = [&](uint32_t flags, const std::string& quantiser, const std::string& macroblock) {
    return decode(stream_header("RV20", 16, 16, flags, 0x20100001) +
                  frame_unit({"00 0 " + quantiser + " 00000000 000000 0 " + macroblock + blocks}))
        .picture.bytes();
  };
  constexpr uint32_t kModifiedQuantiser = 0x800;
  // From quantiser 4, code 11 adds 2 and code 00 takes 1 away. With the flag set, 10 leads from 4
  // to 3, and a leading 0 is followed by the new quantiser in full, here 9.
  const struct {
    uint32_t flags;
    const char* change;
    const char* same_as;
  } cases[] = {{0, "11", "00110"},
               {0, "00", "00011"},
               {kModifiedQuantiser, "10", "00011"},
               {kModifiedQuantiser, "0 01001", "01001"}};
  for (const auto& c : cases) {
    const Data changed = picture(c.flags, "00100", std::string("0001 00010 ") + c.change + " ");
    // The same picture must come from a slice that has the new quantiser from its start and a
    // macroblock without a change.
    EXPECT_EQ(changed, picture(c.flags, c.same_as, "1 00010 ")) << c.change;
    // Shows that the quantiser is visible in the samples at all. Were it not, the comparison above
    // would hold for any change.
    EXPECT_NE(changed, picture(c.flags, "00100", "1 00010 ")) << c.change;
  }
}

TEST(RealVideo, AnswersEachKindOfFrame) {
  const auto rv20 = [](int width, uint32_t version = 0x20100001, const char* fourcc = "RV20") {
    return stream_header(fourcc, width, 16, 0, version);
  };
  const Data intra = frame_unit({rv20_slice("00")});
  // One macroblock; its pattern, DC block and what else follows come from the run of zeros.
  const auto rv34 = [](const Data& header, const std::string& slice, const std::string& macroblock) {
    return header + frame_unit({slice + macroblock + std::string(1200, '0')});
  };
  const Data rv30 = stream_header("RV30", 16, 16, 0, 0x30202002);
  // Two further sizes follow this header. Index 10 in the slice picks the second of them and 11
  // lies past the list; index 0 is left for the size in the header itself.
  const Data rv30_resampled = stream_header("RV30", 64, 64, 2 << 16, 0x30202002, hex("08 08 04 04"));
  const Data rv40 = stream_header("RVT2", 16, 16, 0, 0x40002000);
  // In this version the index of the size and the macroblock address stand side by side. A stream
  // without a list has a single bit in place of the index.
  const auto rv30_slice = [](const std::string& type, const std::string& size_and_address = "0 000000") {
    return "000 " + type + " 0 10100 0 0000000000000 " + size_and_address + " 0 ";
  };
  const std::string rv40_slice = "0 00 10100 00 00 0 0000000000000 111 00000100 111 1 00000100 000000 ";

  // Data that ends before a picture is finished gives -306, a unit of length 0 gives -2000, and
  // the other refusals -105. Two slices fill a picture of two macroblocks if they share a unit,
  // but not from two units. A B picture ahead of an intra one is passed over, while a P picture
  // ends the attempt.
  const struct {
    const char* name;
    Data frame;
    int result;
  } cases[] = {
      {"intra", rv20(16) + intra, 0},
      {"second intra code", rv20(16) + frame_unit({rv20_slice("01")}), 0},
      {"RVTR", rv20(16, 0x20100001, "RVTR") + intra, 0},
      {"13-bit time", rv20(16, 0x28000000) + frame_unit({rv20_slice("00", "0000000000000")}), 0},
      {"two slices", rv20(32) + frame_unit({rv20_slice("00"), rv20_slice("00")}), 0},
      {"B, then intra", rv20(16) + frame_unit({rv20_slice("11")}) + intra, 0},
      {"header alone", rv20(16), -306},
      {"half a picture in each unit", rv20(32) + intra + intra, -306},
      {"length 0", rv20(16) + Data(8), -2000},
      {"length beyond the data", rv20(16) + Data(intra.begin(), intra.end() - 1), -105},
      {"unknown version", rv20(16, 0x20300000) + intra, -105},
      {"too wide", rv20(4096 + 16) + intra, -105},
      {"no width", rv20(0) + intra, -105},
      {"P", rv20(16) + frame_unit({rv20_slice("10")}), -105},
      {"RV10 P",
       stream_header("RV10", 16, 16, 0, 0) + frame_unit({"1 1 0 00100 000 " + flat_macroblock("00000001")}),
       -105},
      {"slices of two times", rv20(32) + frame_unit({rv20_slice("00"), rv20_slice("00", "00000001")}), -105},
      {"a slice too many", rv20(16) + frame_unit({rv20_slice("00"), rv20_slice("00")}), -105},
      {"RV30", rv34(rv30, rv30_slice("00"), "1 00"), 0},
      {"RV30 resampled", rv34(rv30_resampled, rv30_slice("00", "10 000000"), "1 00"), 0},
      {"RV30 size beyond the list", rv34(rv30_resampled, rv30_slice("00", "11 000000"), "1 00"), -105},
      {"RV30 P", rv34(rv30, rv30_slice("10"), "1 00"), -105},
      {"RV30 B", rv34(rv30, rv30_slice("11"), "1 00"), -105},
      {"RV30 slice out of place", rv34(rv30, rv30_slice("00", "0 000001"), "1 00"), -105},
      {"RV30 vertical at the top", rv34(rv30, rv30_slice("00"), "1 01"), -105},
      {"RV30 rank without a mode", rv34(rv30, rv30_slice("00"), "0 011"), -105},
      {"RV40 quantiser 30", rv34(rv40, rv40_slice, "00 0 11110 1 00"), 0},
      {"RV40 quantiser 31", rv34(rv40, rv40_slice, "00 0 11111 1 00"), -105},
      {"RV40 cut short", rv40 + frame_unit({rv40_slice}), -105},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.frame).result, c.result) << c.name;
}

TEST(RealVideo, GivesUpOnARunOfUnfinishedPicturesOfChangingSize) {
  // The picture needs two macroblocks and each unit brings one, so none is ever finished. The bit
  // after the time switches between the header's size and the listed one from unit to unit.
  Data data = stream_header("RV20", 32, 16, 1 << 16, 0x20100001, hex("0C 04"));
  for (int count = 1; count < 7; ++count) {
    const std::string size_index = count % 2 ? "0" : "1";
    data = data + frame_unit({"00 0 00101 00000000" + size_index + "000000 0" + flat_macroblock("00000001")});
    // `data` keeps growing, so round n decodes n units with a new decoder. Four unfinished
    // pictures still count as no picture yet; the fifth makes it an error.
    EXPECT_EQ(decode(data).result, count <= 4 ? KPIXCD_ERR_NO_PICTURE : KPIXCD_ERR_DECODE);
  }
}

TEST(RealVideo, SurvivesEachFailedAllocation) {
  for (const std::string& path : {vector_path("rv40"), media_path("realmedia/rv20.rm")}) {
    Data data = frames_of(path)[0];
    const kpix_frame frame = {.data = data.data(), .size = static_cast<int64_t>(data.size())};
    Picture picture(32, 32);
    fail_each_allocation([&](const FailingAllocation& failure) {
      int result = 0;
      kpixcd_param param = {};
      // When the creation fails, `result` keeps its error code, the decoding is skipped, and the
      // deletion below runs on a null handle, which it has to accept.
      void* decoder = krvxxtd_create(KPIXCD_VARIANT_LENGTHS, &result, nullptr);
      if (decoder) result = krvxxtd_decode(decoder, &frame, &param, &picture.image, nullptr);
      krvxxtd_delete(decoder);
      const bool failed = failure.happened();
      // Success is allowed even if an allocation failed, but an error is allowed only then, and
      // only with one of these two codes.
      EXPECT_TRUE(result == 0 || (failed && (result == -101 || result == -105))) << result;
    });
  }
}

// An instance that has been given the header of a stream.
struct Instance {
  // The members below are initialised before this body runs, so the handle and both outputs exist
  // when the header is passed in. The instance owns the handle, so hand it on by reference.
  explicit Instance(const Data& header) { EXPECT_EQ(unit(header), 0); }
  ~Instance() { krvxxtd_delete(handle); }

  int unit(const Data& data) { return krvxxtd_bs(handle, data.data(), data.size(), &out, &info); }
  const kpixc_frmbuf& frame() const { return *krvxxtd_get_frame(handle); }
  // Treats the plane as one run of samples, which needs rows that follow each other without
  // padding.
  std::span<uint8_t> luma() const { return {frame().plane[0], size_t(frame().width * frame().height)}; }
  // Clears the frame after copying it, so that a later pass has to write the samples again.
  // Otherwise leftovers of the first pass could be taken for its result.
  Data take_luma() const {
    const Data samples(luma().begin(), luma().end());
    std::ranges::fill(luma(), 0);
    return samples;
  }

  void* handle = krvxxtd_create(KPIXCD_VARIANT_LENGTHS, nullptr, nullptr);
  kimgp_image out = {};
  kpixcd_bs_info info = {};
};

TEST(RealVideoTools, ReadALargePictureHeader) {
  Instance instance(stream_header("RV40", 16, 16, 0, 0x40002000));
  // Type 01 is the second intra code and still gives ptype 0; 10100 is quantiser 20. Sizes count
  // in units of 4, and a byte of 255 means that another is added: (255 + 65) * 4 = 1280 and 180 *
  // 4 = 720.
  const Data header =
      bits("0 01 10100 00 10 1 0000000000101 111 11111111 01000001 111 1 10110100 0000000000000");
  kcmn_bsr bsr;
  kcmn_bsr_init(&bsr, header.data(), header.size(), nullptr);
  krvxxtd_pic_info pic = {};
  ASSERT_EQ(krvxxtd_vld_ph_rv40(instance.handle, &bsr, &pic), 0);
  EXPECT_THAT((std::vector{pic.width, pic.height, pic.mba_bits, pic.ptype, pic.qp, pic.vlc_code,
                           pic.no_deblock, pic.ts}),
              testing::ElementsAre(1280, 720, 13, 0, 20, 2, 1, 5));
}

TEST(RealVideoTools, ReportAPictureAndWriteIntoItsFrame) {
  Instance instance(stream_header("RV20", 16, 16, 0, 0x20100001));
  const Data unit = frame_unit({rv20_slice("00")});
  // The first picture has the frame allocated and says so in its result. The second has the same
  // size, finds the frame there and returns 0.
  EXPECT_EQ(instance.unit(unit), KRVXXTD_FRAME_ALLOCATED);
  EXPECT_EQ(instance.unit(unit), 0);
  EXPECT_EQ(instance.info.consumed, static_cast<int>(unit.size()));
  EXPECT_THAT(instance.info.extra, testing::ElementsAre(1, 0, 0));

  // The last block of V.
  krvxxtd_mb_state mb = {.cbp = 1 << 23};
  std::fill_n(mb.coef, 384, 5);
  // The last row of the 8 by 8 plane. Column 3 lies in the block left of the coded one and column
  // 4 in the coded block, so each pair shows the base value and the base plus 5.
  const auto sample = [&](int x) { return instance.frame().plane[2][7 * 8 + x]; };
  // Adds to what the frame holds already, the 100 from the unit decoded above, so this check has
  // to come before the calls that overwrite the frame.
  EXPECT_EQ(krvxxtd_mb_recon_b(instance.handle, &mb), 0);
  EXPECT_EQ(std::pair(sample(3), sample(4)), (std::pair<uint8_t, uint8_t>(100, 105)));
  // The only macroblock has no neighbours to predict from, so the base becomes 128, whatever the
  // frame held.
  EXPECT_EQ(krvxxtd_pred_intra(instance.handle, &mb), 0);
  EXPECT_EQ(std::pair(sample(3), sample(4)), (std::pair<uint8_t, uint8_t>(128, 133)));
  std::fill_n(mb.pred, 384, 20);
  EXPECT_EQ(krvxxtd_mb_recon(instance.handle, &mb), 0);
  EXPECT_EQ(std::pair(sample(3), sample(4)), (std::pair<uint8_t, uint8_t>(20, 25)));
  // In RealVideo 2 that block is the last bit.
  mb.cbp = 1;
  EXPECT_EQ(krvd_recon(instance.handle, &mb), 0);
  // Blocks of version 2 are 8 by 8, so the one V block now covers column 3 as well: 20 + 5. Luma
  // has no bit set and shows the prediction alone.
  EXPECT_THAT((Data{instance.luma()[0], sample(3)}), testing::ElementsAre(20, 25));
  // The picture is one macroblock wide, so column 1 lies outside it.
  mb.mb_x = 1;
  EXPECT_EQ(krvxxtd_pred_intra(instance.handle, &mb), -1);

  // The instance cannot decode after this, but its destructor must still be able to delete it.
  krvxxtd_platform_deinit(instance.handle);
  EXPECT_EQ(instance.unit(unit), -105);
}

TEST(RealVideoTools, ConcealFromBeforeTheFirstMissingMacroblock) {
  // 101 of 120 macroblocks in one column, the first two of 100 and the others of 1.
  Instance instance(stream_header("RV10", 16, 1920, 0, 0));
  std::string slice = "1 0 0 00100 000 ";
  for (int i = 0; i < 101; ++i) slice += flat_macroblock(i < 2 ? "01100100" : "00000001");
  EXPECT_GE(instance.unit(frame_unit({slice})), 0);
  EXPECT_EQ(instance.info.complete, 0);
  EXPECT_EQ(krvxxtd_end_prv_frm(instance.handle), 0);
  // The macroblocks of 1 that did arrive, 2 to 100, are replaced too. Concealment must therefore
  // reach back at least to macroblock 2, far before the gap that starts at 101.
  EXPECT_THAT(instance.take_luma(), Each(100));
}

// The first slice of a vector, which the decoder reads as far as it goes.
TEST(RealVideoTools, DecodeASliceOfVersions3And4Again) {
  for (const auto& [version, read_header, read] :
       {std::make_tuple("rv30", krvxxtd_vld_ph_rv30, krvxxtd_vld_mb_rv30),
        std::make_tuple("rv40", krvxxtd_vld_ph_rv40, krvxxtd_vld_mb_rv40)}) {
    const Data data = frames_of(vector_path(version))[0];
    const uint8_t* unit = &data[load_be<uint32_t>(data.data())];
    const uint8_t* slice = unit + 20 + 8 * load_be<uint32_t>(unit + 16);
    // The second table entry starts at 20 + 8, and its offset 4 bytes later. As the first slice
    // starts at 0, that offset is also its size, so the vector needs at least two slices.
    const int size = load_be<uint32_t>(unit + 32);
    Instance instance(Data(data.data(), unit));
    kcmn_bsr bsr;
    // Reads the header of the second slice. The macroblock where it starts equals the number of
    // macroblocks in the first one.
    kcmn_bsr_init(&bsr, slice + size, 16, nullptr);
    krvxxtd_pic_info second = {};
    ASSERT_EQ(read_header(instance.handle, &bsr, &second), 0);

    EXPECT_EQ(krvxxtd_dec(instance.handle, slice, size, &instance.out, &instance.info), KPIXCD_ERR_DECODE);
    const auto first_row = [&] {
      Data samples = instance.take_luma();
      // A row holds 160 samples, so this keeps the top line of the first ten macroblocks, or fewer
      // if the slice ends before that.
      samples.resize(16 * std::min(second.slice_mb, 10));
      return samples;
    };
    const Data expected = first_row();
    // With nothing to compare, the check after the second pass would hold without proving
    // anything.
    ASSERT_FALSE(expected.empty());
    krvxxtd_mb_state mb = {};
    // Goes back to the start of the same slice. It is needed before each new pass, since the pass
    // before has used up the bits.
    ASSERT_EQ(krv_prepare_new_frm(instance.handle, &mb), 0);
    EXPECT_EQ(krvxxtd_dec_frm(instance.handle, &mb), -1);
    EXPECT_EQ(first_row(), expected);

    ASSERT_EQ(krv_prepare_new_frm(instance.handle, &mb), 0);
    int count = 0;
    while (read(instance.handle, &mb) == 0) EXPECT_EQ(mb.mb_y * 10 + mb.mb_x, count++);
    // The reader must give the macroblocks in order, 0, 1, 2 and on with 10 in a row, and stop
    // just where the second slice takes over.
    EXPECT_EQ(count, second.slice_mb);
  }
}

TEST(RealVideoTools, DecodeAPictureOfVersion2InStages) {
  constexpr uint32_t kDeblock = 1 << 4;
  Instance instance(stream_header("RV20", 32, 16, kDeblock, 0x20100001));
  const Data slice = bits(rv20_slice("00") + flat_macroblock("01101000"));
  // This entry takes the bare slice without the head and table of a unit, and here it decodes and
  // deblocks in one call. Its samples are the yardstick for the stages below.
  ASSERT_GE(krvd_dec(instance.handle, slice.data(), slice.size(), &instance.out, &instance.info), 0);
  const Data filtered = instance.take_luma();

  ASSERT_EQ(krv_prepare_new_frm(instance.handle, nullptr), 0);
  krvxxtd_reset_all_edge_types(instance.handle);
  ASSERT_EQ(krvd_dec_frm(instance.handle, nullptr), 0);
  // Before the filter the edge between the macroblocks is a clean step from 100 to 104. The
  // one-call result differs there, so the filter did run in it.
  EXPECT_EQ(std::pair(instance.luma()[15], instance.luma()[16]), (std::pair<uint8_t, uint8_t>(100, 104)));
  EXPECT_NE(filtered[15], 100);
  EXPECT_EQ(krvd_deblock(instance.handle), 0);
  EXPECT_EQ(instance.take_luma(), filtered);
  EXPECT_EQ(krvxxtd_end_frm(instance.handle, &instance.out, &instance.info), 0);
  EXPECT_EQ(instance.info.extra[0], 1);
  EXPECT_EQ(krvxxtd_flush(instance.handle), 0);
  // After the flush there is no picture to go on with, so decoding is refused until another has
  // been prepared.
  EXPECT_EQ(krvd_dec_frm(instance.handle, nullptr), KPIXCD_ERR_ARG);

  // A width of 33 needs three macroblocks, one of them for a single column. The deblocking option
  // comes from the stream's flags, not from the slice.
  const krvxxtd_stream_info stream = {.version = KRVXXTD_RV20, .spo_flags = kDeblock, .size_tbl = {{33, 16}}};
  const Data inter = bits("10");
  kcmn_bsr bsr;
  kcmn_bsr_init(&bsr, inter.data(), 1, nullptr);
  krvxxtd_pic_info pic = {};
  krvxxtd_opts opts;
  ASSERT_EQ(krvxxtd_vld_ph_rv20(&bsr, &pic, &opts, &stream), 0);
  EXPECT_THAT((std::vector<int>{pic.ptype, pic.mb_w, opts.deblock}),
              testing::ElementsAre(KRVXXTD_PIC_P, 3, 1));
}

TEST(RealVideoTools, MarkEdgesWhereMotionDiffers) {
  Instance instance(stream_header("RV40", 32, 32, 0, 0x40002000));
  // Of four macroblocks the first is split and the last is skipped. One block of each moves, and one nearly.
  const uint8_t types[] = {3, 2, 2, 6}, reference_types[] = {2, 2, 2, 8};
  int16_t vectors[8][8][2] = {}, reference_vectors[8][8][2] = {};
  // Each vector belongs to a block of 4 by 4, indexed by row and column over the whole picture.
  // Entry [4][5] is macroblock 3, row 0, column 1, so bit 1; [6][7] is the same macroblock, row 2,
  // column 3, so bit 2 * 4 + 3 = 11.
  vectors[0][2][1] = vectors[4][5][0] = reference_vectors[6][7][0] = -4;
  // A difference of 3 is not enough for a mark, while the 4 above is; this block's bit 8 stays
  // clear in all results.
  vectors[2][0][0] = 3;
  const auto marks = [&](int ptype) {
    std::array<uint32_t, 4> aux = {};
    const krvxxtd_motion motion = {
        ptype, 0, 2, 2, {types, reference_types}, {vectors[0][0], reference_vectors[0][0]}, aux.data()};
    krvxxtd_set_motion(instance.handle, &motion);
    // The calls for -1 and 4 name no macroblock of the four and must leave the marks alone.
    for (int i = -1; i <= 4; ++i) krvxxtd_set_dbcoef_rv9(instance.handle, i);
    return aux;
  };
  EXPECT_THAT(marks(KRVXXTD_PIC_I), Each(0));
  EXPECT_THAT(marks(KRVXXTD_PIC_P), testing::ElementsAre(1 << 2, 0, 0, 1 << 1));
  // In a B picture the skipped macroblock is judged by the vectors of the reference, so bit 11
  // replaces bit 1.
  EXPECT_THAT(marks(KRVXXTD_PIC_B), testing::ElementsAre(1 << 2, 0, 0, 1 << 11));
  EXPECT_THAT((std::array{get_mb_str(11), get_mb_str(2), db_ref_diff(4, 5), db_ref_diff(6, 7)}),
              testing::ElementsAre(2, 1, 1, 0));
}

}  // namespace
}  // namespace kpix::test
