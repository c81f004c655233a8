/*
 * Decodes single MPEG-4 intra pictures and compares them with a reference decoder's pictures or
 * with samples worked out by hand. The streams are media files or bits spelled out in the tests:
 * layer() writes the sequence headers, vop() a picture to go behind them, and both pass through
 * stuffed(), which fills the last byte. A vop() can be read only with the tools and size of the
 * layer before it. Comparisons with the reference allow a difference of 1 per sample, since
 * inverse transforms may round differently. The remaining tests cover result codes, a decoder used
 * again for other sizes, and memory running out.
 */
#include <bit>
#include <bitset>
#include <random>

#include "tests/support/allocation.hpp"
#include "tests/support/picture.hpp"
#include "vdec/mpeg4/kmp4vtd.h"
#include "vdec/support/macroblock_codes.hpp"

namespace kpix::test {
namespace {

void expect_reference(const std::string& path) {
  // The callers loop over many files, so a failure has to name the one it came from.
  SCOPED_TRACE(path);
  const Picture expected = reference_picture(path);
  // Some containers keep the sequence headers apart from the pictures. dump_extra puts them in
  // front of the packet, without which the decoder would see no layer.
  const Decoded decoded = decode_frame(KPIX_CODEC_MPEG4, video_packet(path, 0, "dump_extra"),
                                       expected.width(), expected.height());
  ASSERT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.info.decoded_height, expected.height());
  EXPECT_THAT(decoded.picture, PlanesWithin(1, expected));
}

TEST(Mpeg4, MatchesTheReferenceDecoder) {
  for (const std::string name : {"fine", "coarse", "packets", "varying", "partitioned", "matrix", "gmc"}) {
    expect_reference(media_path("mpeg4/" + name + ".m4v"));
  }
}

TEST(Mpeg4, DecodesRealFiles) {
  KPIX_NEEDS_CORPUS();
  for (const char* name :
       {"asf/timecode-short-mpeg4.wmv", "avi/divx4_noaudio.avi", "avi/divx5_mp3.avi", "avi/fmp4_mp3.avi",
        "avi/xvid_gmc.avi", "avi/xvid_info_tags.avi", "avi/xvid_mpeg_matrix.avi",
        "avi/xvid_packed_bframes.avi", "matroska/mpeg4_aac.mkv", "mp4/mpeg4_aac.3g2",
        "mp4/mpeg4_amr_text.mp4", "mp4/mpeg4_partitioned_12fps.mp4", "mp4/mpeg4_partitioned_metadata.mp4",
        "streams/m4vtestinput.m4v"}) {
    expect_reference(corpus_path(name));
  }
}

Data stuffed(std::string fields) {
  std::erase(fields, ' ');
  // A zero and then ones up to the byte's end: 10 bits get "0" and five ones, 16 bits a whole byte
  // 01111111. At least one bit is added even when the fields end on a byte. Spaces must be gone
  // before, as the length counts digits.
  return bits(fields + "0" + std::string(7 - fields.size() % 8, '1'));
}

// From interlaced to scalability, in version 2.
const std::string kPlain = "0 1 00 0 0 0 1 0 0 00 0";
// Data partitioning is on, which brings in one more bit, the flag for reversible codes. This is
// why the string is a digit longer than kPlain.
const std::string kPartitioned = "0 1 00 0 0 0 1 0 1 0 00 0";
const std::string kReversible = "0 1 00 0 0 0 1 0 1 1 00 0";

Data layer(const std::string& tools = kPlain, int width = 16, int height = 16) {
  // The 16-bit number is the time resolution, 25 ticks a second. It decides how many bits vop()
  // has to spend on its time. The single ones between the fields are markers.
  return hex("00000100 00000120") + stuffed("0 00000001 1 0010 001 0001 0 00 1 0000000000011001 1 0 1" +
                                            std::bitset<13>(width).to_string() + "1" +
                                            std::bitset<13>(height).to_string() + "1" + tools);
}

// `rest` begins with intra_dc_vlc_thr and the quantiser.
Data vop(const std::string& rest, const std::string& type = "00") {
  // The time increment takes 5 bits, enough for 0 to 24 at the layer's resolution of 25. An empty
  // `rest` writes a VOP flagged as not coded, which ends there.
  return hex("000001B6") + stuffed(type + "0 1 00000 1" + (rest.empty() ? "0" : "1") + rest);
}

// Differentials of zero for the last three luma blocks and the two chroma blocks. The first block
// is left out, so that a test can give it a DC of its own.
const std::string kFiveDcs = "011 011 011 11 11";
// An intra macroblock without any coefficients. With all differentials zero it keeps the predicted
// DC, which is 128 where no neighbour has changed it.
const std::string kGrey = "1 0 0011 011" + kFiveDcs;
// Separates the first partition, with the macroblock types and DCs, from the second, with the AC
// prediction flags and luma patterns.
const std::string kDcMarker = "110 1011 0000 0000 0001";

// Every form is a macroblock at quantiser 12 whose first block has the levels 1, -1, 0 and 1.
TEST(Mpeg4, ReadsTheSameMacroblockInEachSyntax) {
  // Level -1, then after one zero a level 1 that ends the block. The 1 in front of them is the DC,
  // which each form writes in its own way.
  const std::string levels = "10 1 001111 0";
  const std::string plain = "000 01100 1 0 00010 11 1" + levels + kFiveDcs;
  const std::string first_partitions = "000 01100 1 11 1" + kFiveDcs + kDcMarker + "0 00010";
  const TemporaryFile file(layer() + vop(plain) + vop(plain), "plain.m4v");
  const Picture expected = reference_picture(file.path());
  // Some forms need arithmetic. substr(9) cuts "000 01100" off, so that a stuffing code fits in
  // before the macroblock. The form with its own quantiser starts at 14 and takes 2 off, which
  // gives 12 and stays below the threshold of 13 for DC codes. Threshold 111 turns DC codes off,
  // so the DC is sent as an ordinary event, "10 0", and the five blocks without levels send
  // nothing.
  const std::pair<const char*, Data> cases[] = {
      {"junk, a VOP that is not coded, stuffing",
       text("junk") + layer() + vop("") + vop("000 01100 000000001" + plain.substr(9))},
      {"the latest layer", layer(kPartitioned, 64) + layer() + vop(plain)},
      {"DC among the coefficients", layer() + vop("111 01100 1 0 00010 10 0" + levels)},
      {"first macroblock by its own quantiser",
       layer() + vop("001 01110 0001 0 00010 01 11 1" + levels + kFiveDcs)},
      {"complexity estimation",
       layer("0 1 00 0 0 0 0 01 0100000 01100 1 00001 1 1 010 0 0 00 0") + vop(std::string(28, '1') + plain)},
      {"partitions", layer() + layer(kPartitioned) + vop(first_partitions + levels)},
      {"reversible codes", layer(kReversible) + vop(first_partitions + "110 1 10010 0")},
      {"reversible escapes",
       layer(kReversible) + vop(first_partitions +
                                "00001 0 000000 1 00000000001 1 00001 00001 1 000001 1 00000000001 1 00000")},
  };
  for (const auto& [what, data] : cases) {
    const Decoded decoded = decode_frame(KPIX_CODEC_MPEG4, data, 16, 16);
    EXPECT_EQ(decoded.result, 0) << what;
    EXPECT_THAT(decoded.picture, PlanesWithin(1, expected)) << what;
  }
}

std::string binary(uint32_t value, int length) {
  // Keeps the lowest `length` digits: binary(5, 4) is "0101". Higher bits are dropped silently.
  return std::bitset<32>(value).to_string().substr(32 - length);
}

// The code of an event in Table B-16, or nothing.
std::string intra_code(int last, int run, int magnitude) {
  if (magnitude >= 32) return "";  // beyond the table, and beyond the field of a value
  for (const Code& code : kIntraTcoefCodes) {
    // The escape has an entry in the table too, but it carries no event and must not be returned
    // as one.
    if (code.value == event(last, run, magnitude) && code.value != kEscapeEvent) {
      return binary(code.bits, code.length);
    }
  }
  return "";
}

// One event in any of the forms of ISO/IEC 14496-2, 7.4.1.3 that can carry it: its own code, or an escape
// that takes LMAX off its level, RMAX + 1 off its run, or writes it out.
std::string intra_event(std::mt19937& random, int last, int run, int level) {
  const int magnitude = std::abs(level);
  int lmax = 0, rmax = 0;
  // Finds the largest level that has a code with this run, and the longest run that has one with
  // this level. Both stay 0 when there is none.
  for (int other = 0; other < 64; ++other) {
    if (!intra_code(last, run, other).empty()) lmax = other;
    if (!intra_code(last, other, magnitude).empty()) rmax = other;
  }
  const std::string sign = level < 0 ? "1" : "0";
  // The form with everything written out fits any event, so the list is never empty. The level is
  // in 12-bit two's complement: -5 & 4095 is 4091.
  std::vector<std::string> forms = {"0000011 11 " + std::to_string(last) + binary(run, 6) + "1" +
                                    binary(level & 4095, 12) + "1"};
  if (const std::string own = intra_code(last, run, magnitude); !own.empty()) forms.push_back(own + sign);
  // If lmax is 27, level 30 can go out as the code of 3. The code is looked up before the
  // comparison, so a difference of zero or less has to be rejected by magnitude > lmax.
  if (const std::string less = intra_code(last, run, magnitude - lmax); magnitude > lmax && !less.empty()) {
    forms.push_back("0000011 0" + less + sign);
  }
  if (const std::string shorter = intra_code(last, run - rmax - 1, magnitude);
      run > rmax && !shorter.empty()) {
    forms.push_back("0000011 10" + shorter + sign);
  }
  return forms[random() % forms.size()];
}

// A luma DC differential of -7 to 7 (Table B-13): a size, then its bits, which a negative one has inverted.
std::string luma_dc_differential(int value) {
  static const char* const kSizes[] = {"011", "11", "10", "010"};
  // For -5 the size is 3, sent as "010", and the bits are -5 + 7 = 2, again "010". For 5 they are
  // "101". Zero has size 0 and no bits, and a magnitude above 7 would run past kSizes.
  const int size = std::bit_width(static_cast<unsigned>(std::abs(value)));
  return kSizes[size] + (size ? binary(value > 0 ? value : value + (1 << size) - 1, size) : "");
}

// Random events, from short runs of small levels to long runs and levels that only escapes carry, in every
// block of a picture, behind DC differentials of each length: ffmpeg's picture of the same bits is the
// reference.
TEST(Mpeg4, ReadsRandomEventsInEachForm) {
  constexpr int kWidth = 64, kHeight = 32, kMacroblocks = kWidth / 16 * kHeight / 16;
  // A constant seed gives the same streams in each run, so a failing round can be repeated.
  std::mt19937 random(16);
  for (int round = 0; round < 8; ++round) {
    // At coarser quantisers, blocks of levels clipped to 2047 reconstruct to samples far beyond 0..255
    // (-1400..1500), outside the range on which IEEE 1180 holds a transform to any accuracy: our
    // intermediates wrap there, and ffmpeg's picture strays from the exact transform too.
    std::string texture = "000" + binary(1 + random() % 8, 5);
    for (int mb = 0; mb < kMacroblocks; ++mb) {
      texture += "1 0 11";  // intra, no chroma levels, no AC prediction, every luma block
      for (int block = 0; block < 4; ++block) {
        // Small enough that no chain of predictions leaves 0..255.
        texture += luma_dc_differential(static_cast<int>(random() % 15) - 7);
        // Position 0 is the DC, so events start at 1. The run moves position onto the coefficient
        // and the loop's own step moves it past.
        for (int position = 1;; ++position) {
          // The zeros that still leave a place for the coefficient: at position 60 a run of at
          // most 3 ends on 63.
          const int room = 63 - position;
          const int run = std::min<int>(room, random() % 4 == 0 ? random() % (room + 1) : random() % 3);
          position += run;
          const int magnitude = 1 + static_cast<int>(random() % 5 == 0 ? random() % 60 : random() % 6);
          // A coefficient at 63 must be the last, for nothing can follow it. This also keeps room
          // from going below zero.
          const bool last = position == 63 || random() % 10 == 0;
          texture += intra_event(random, last, run, random() % 2 ? magnitude : -magnitude);
          if (last) break;
        }
      }
      // Chroma DC differentials of zero. The macroblock's type has already said that chroma has no
      // levels.
      texture += "11 11";
    }
    const Data data = layer(kPlain, kWidth, kHeight) + vop(texture);
    const TemporaryFile file(data, "events.m4v");
    const Decoded decoded = decode_frame(KPIX_CODEC_MPEG4, data, kWidth, kHeight);
    ASSERT_EQ(decoded.result, 0) << round;
    EXPECT_THAT(decoded.picture, PlanesWithin(1, reference_picture(file.path()))) << round;
  }
}

// The first macroblock has DC codes at quantiser 12, although the partition ends at 14, above the threshold.
TEST(Mpeg4, PartitionsKeepEachMacroblocksKindOfDc) {
  const Decoded decoded = decode_frame(
      KPIX_CODEC_MPEG4,
      layer(kPartitioned, 32) +
          vop("001 01100 1 11 1" + kFiveDcs + "0001 11 011" + kFiveDcs + kDcMarker + "0 0011 0 0011"),
      32, 16);
  ASSERT_EQ(decoded.result, 0);
  // At quantiser 12 the luma DC step is 12 + 8 = 20. The prediction 1024 / 20 rounds to 51, the
  // differential adds 1, and 52 * 20 / 8 = 130.
  EXPECT_EQ(decoded.picture.at(0, 0, 0), (51 + 1) * 20 / 8);
}

// One instance, so that each layer meets the frame memory of the one before.
TEST(Mpeg4, EachLayerGivesItsOwnSize) {
  const std::string start = "000 00100";
  struct {
    Data data;
    int width, height;
  } cases[] = {
      {layer() + vop(start + kGrey), 16, 16},
      {layer(kPlain, 48) + vop(start + kGrey + kGrey + kGrey), 48, 16},
      {layer(kPartitioned, 16, 32) +
           vop(start + "1 011" + kFiveDcs + "1 011" + kFiveDcs + kDcMarker + "0 0011 0 0011"),
       16, 32},
      {layer(kPartitioned) + layer(kPlain, 32) + vop(start + kGrey + kGrey), 32, 16},
  };
  // Created outside the loop, as the sizes must grow and shrink within one decoder.
  void* decoder = kmp4vtd_create(0, nullptr, nullptr);
  for (auto& c : cases) {
    Picture picture(c.width, c.height);
    const kpix_frame frame = {.data = c.data.data(), .size = std::ssize(c.data)};
    kpixcd_param param = {};
    kpixcd_result result = {};
    EXPECT_EQ(kmp4vtd_decode(decoder, &frame, &param, &picture.image, &result), 0) << c.width;
    EXPECT_EQ(std::pair(result.decoded_width, result.decoded_height), std::pair(c.width, c.height));
    // bytes() takes in chroma too. At quantiser 4 the DC step is 8, and the predicted level 1024 /
    // 8 = 128 comes back as 128 * 8 / 8.
    EXPECT_THAT(picture.bytes(), testing::Each(128)) << c.width;
  }
  kmp4vtd_delete(decoder);
}

TEST(Mpeg4, AnswersEachKindOfInput) {
  // The escape asks for 63 zeros before a level. As the DC holds place 0, the level would fall on
  // 1 + 63 = 64, one beyond the block.
  const std::string start = "000 00100", long_run = "0000011 11 1 111111 1 000000000001 1";
  const auto packet = [](const std::string& header) {
    // Sixteen zeros and a one are the resync marker. `header` then gives the macroblock number,
    // the quantiser and a flag for a repeated VOP header.
    return stuffed("0000 0000 0000 0000 1" + header + kGrey);
  };
  // Three macroblocks wide, but with only the first one coded, so packets have to bring numbers 1
  // and 2. A number below three takes 2 bits.
  const Data first = layer(kPlain, 48) + vop(start + kGrey);
  const struct {
    const char* what;
    Data data;
    int result;
  } cases[] = {
      {"packets", first + packet("01 00100 0") + packet("10 00100 1 0 1 00000 1 00 000"), 0},
      {"a packet missing", first + packet("10 00100 0"), KMP4VTD_ERR_MACROBLOCK},
      {"a packet repeated", first + packet("00 00100 0"), KMP4VTD_ERR_MACROBLOCK},
      {"a packet beyond the picture", first + packet("11 00100 0"), KMP4VTD_ERR_MACROBLOCK},
      {"cut", first, KMP4VTD_ERR_MACROBLOCK},
      {"quantiser 0", layer() + vop("000 00000" + kGrey), KMP4VTD_ERR_MACROBLOCK},
      {"DC marker", layer() + vop(start + "1 0 0011 00000001 100000000 1" + kFiveDcs), 0},
      {"no DC marker", layer() + vop(start + "1 0 0011 00000001 100000000 0" + kFiveDcs),
       KMP4VTD_ERR_MACROBLOCK},
      {"long run", layer() + vop(start + "1 0 00010 011" + long_run + kFiveDcs), KMP4VTD_ERR_MACROBLOCK},
      {"long run in a partition",
       layer(kPartitioned) + vop(start + "1 011" + kFiveDcs + kDcMarker + "0 00010" + long_run),
       KMP4VTD_ERR_MACROBLOCK},
      {"no data", {}, KPIXCD_ERR_ARG},
      {"headers only", layer(), KPIXCD_ERR_NO_PICTURE},
      {"no layer", vop(start + kGrey), KPIXCD_ERR_DECODE},
      {"inter VOP", layer() + vop("0" + start + kGrey, "01"), KPIXCD_ERR_DECODE},
      {"too large", layer(kPlain, 8191, 8191) + vop(start + kGrey), KPIXCD_ERR_DECODE},
      {"short header", hex("00 00 80 02 08 04 3F FF"), KPIXCD_ERR_DECODE},
      {"interlaced", layer("1 1 00 0 0 0 1 0 0 00 0"), KPIXCD_ERR_UNSUPPORTED},
      {"static sprite", layer("0 1 01 0 0 0 1 0 0 00 0"), KPIXCD_ERR_UNSUPPORTED},
      {"reduced resolution", layer("0 1 00 0 0 0 1 0 0 01 0"), KPIXCD_ERR_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    // A stream can be refused in its headers or in a macroblock, and the two are told apart by
    // their codes.
    EXPECT_EQ(decode_frame(KPIX_CODEC_MPEG4, c.data, 16, 16).result, c.result) << c.what;
  }
}

TEST(Mpeg4, RecoversFromEachFailedAllocation) {
  Data data = read_file(media_path("mpeg4/partitioned.m4v"));
  const kpix_frame frame = {.data = data.data(), .size = std::ssize(data)};
  const int count = fail_each_allocation([&](const FailingAllocation& failure) {
    void* decoder = kmp4vtd_create(0, nullptr, nullptr);
    // When the failed allocation was in create there is no decoder, and nothing more to test in
    // this round.
    if (!decoder) return;
    kpixcd_param param = {};
    const int result = kmp4vtd_decode(decoder, &frame, &param, nullptr, nullptr);
    // No output picture is passed, so KPIXCD_ERR_NO_PICTURE is the answer of a run that had all
    // its memory.
    EXPECT_EQ(result, failure.happened() ? KPIXCD_ERR_NOMEM : KPIXCD_ERR_NO_PICTURE);
    if (failure.happened()) {
      // The same decoder must work again once memory is back, which shows that the failure left no
      // half-made state behind.
      EXPECT_EQ(kmp4vtd_decode(decoder, &frame, &param, nullptr, nullptr), KPIXCD_ERR_NO_PICTURE);
    }
    EXPECT_EQ(kmp4vtd_decode(decoder, &frame, nullptr, nullptr, nullptr), KPIXCD_ERR_ARG);
    kmp4vtd_delete(decoder);
  });
  // Guards against a test that passes because hardly any allocation was reached.
  EXPECT_GT(count, 3);
}

}  // namespace
}  // namespace kpix::test
