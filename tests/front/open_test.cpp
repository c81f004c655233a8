// Opening, extracting and closing, whatever the format.
#include <bit>

#include "front/adapters/frame_prefix.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

const std::string kClip = media_path("front/clip.mp4");

TEST(Open, RefusesWhatItCannotRead) {
  EXPECT_EQ(MediaFile(media_path("front/missing")).error, KPIX_ERR_OPEN);
  // A folder gets past the opening step and fails later, so its code differs from that of a
  // missing file.
  EXPECT_EQ(MediaFile(media_path("front")).error, KPIX_ERR_FAIL);
  EXPECT_EQ(MediaFile(Data(15), Source::kTable).error, KPIX_ERR_FAIL);
  EXPECT_EQ(MediaFile(Data(100), Source::kTable).error, KPIX_ERR_UNKNOWN_TYPE);
  EXPECT_EQ(MediaFile(Data()).error, KPIX_ERR_UNSUPPORTED);  // a block without data

  // Without a place for the details the call returns null and does not touch err, so the 1 must
  // still be there.
  int err = 1;
  EXPECT_EQ(kpix_open(kClip.c_str(), nullptr, &err), nullptr);
  EXPECT_EQ(err, 1);
}

TEST(Open, TakesAPathOf511Bytes) {
  // Extra leading slashes do not change which file an absolute path names, so they pad it to an
  // exact length. kClip itself must not exceed 511 bytes, or the unsigned subtraction wraps round.
  EXPECT_EQ(MediaFile(std::string(511 - kClip.size(), '/') + kClip).error, KPIX_OK);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MediaFile(std::string(512 - kClip.size(), '/') + kClip).error, KPIX_ERR_UNSUPPORTED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "E/kpix: kcmn_mfal_init() failed\n");
}

TEST(Open, KeepsAllBitsOfABlocksSize) {
  // Only 40008 bytes exist, though the block claims 2^32, so detection must not read beyond them.
  // Cut to 32 bits the claimed size would be 0; an unknown type shows that the block was accepted
  // and looked at.
  Data head = be(4, 8) + text("none") + Data(40000);  // all that detection reads
  kpix_details details;
  int err = 0;
  for (const auto& [size, result] :
       {std::pair(int64_t{1} << 32, KPIX_ERR_UNKNOWN_TYPE), {-1, KPIX_ERR_UNSUPPORTED}}) {
    const kpix_bitb block = {.data = head.data(), .size = size};
    EXPECT_EQ(kpix_open_bitb(&block, &details, &err), nullptr);
    EXPECT_EQ(err, result);
  }
}

TEST(Open, RelabelsTextsThatAreNotUtf8) {
  const MediaFile file(kClip);
  ASSERT_EQ(file.error, KPIX_OK);
  EXPECT_EQ(file.details.tags->text[KPIX_TAG_TITLE].encoding, KPIX_TEXT_LATIN1);
  EXPECT_EQ(file.details.tags->text[KPIX_TAG_ARTIST].encoding, KPIX_TEXT_UTF8);
}

TEST(Extract, ChecksTheRequest) {
  MediaFile file(kClip);
  // The duration itself is still a valid time; one unit more is not.
  EXPECT_EQ(file.extract(file.details.duration).result, KPIX_OK);
  EXPECT_EQ(file.extract(file.details.duration + 1).result, KPIX_ERR_ARG);
  EXPECT_EQ(file.extract(-2).result, KPIX_ERR_ARG);
  for (const int stream : {-1, 1, 7}) EXPECT_EQ(file.extract(0, 0, stream).result, KPIX_ERR_ARG);

  const kpix_request request = {};
  Picture picture(16, 16), empty(0, 16);
  kpix_time landed;
  // Stands in for a handle but is only four bytes long, so a check that tells it apart must not
  // read further.
  uint32_t foreign = 0;
  EXPECT_EQ(kpix_extract(file.handle, &request, &picture.image, nullptr), KPIX_ERR_ARG);
  EXPECT_EQ(kpix_extract(file.handle, &request, &empty.image, &landed), KPIX_ERR_FAIL);
  EXPECT_EQ(kpix_extract(reinterpret_cast<kpix_handle*>(&foreign), &request, &picture.image, &landed),
            KPIX_ERR_ARG);
  // The pointer leads to a local variable, so closing must leave it alone and not free it.
  kpix_close(reinterpret_cast<kpix_handle*>(&foreign));
}

// What the header promises for the streams that give no thumbnail.
TEST(Extract, SaysWhyARealFileGivesNoPicture) {
  KPIX_NEEDS_CORPUS();
  // The two rows for alaw.wav show the order of the checks: with nothing to show, even stream 3
  // gives KPIX_ERR_STATE. The stream number matters only where there is a video or a cover, as
  // with stream 1 of the two-cover file.
  const struct {
    std::string name;
    int stream, result;
  } cases[] = {
      {"mp4/h264_interlaced_crop.mp4", 0, KPIX_ERR_FAIL},  // refused by the decoder
      {"matroska/vp91-2-04-yuv444.webm", 0, KPIX_ERR_FAIL},
      {"matroska/vp92-2-20-10bit-yuv420.webm", 0, KPIX_ERR_FAIL},
      {"mp4/m4a_two_covers.m4a", 0, KPIX_ERR_FAIL},  // a cover, which is not decoded
      {"mp4/m4a_two_covers.m4a", 1, KPIX_ERR_ARG},   // beyond the one cover it reports
      {"mp4/m4a_gnre.m4a", 0, KPIX_ERR_STATE},       // no video and no cover
      {"audio/alaw.wav", 0, KPIX_ERR_STATE},
      {"audio/alaw.wav", 3, KPIX_ERR_STATE},
  };
  for (const auto& [name, stream, result] : cases) {
    MediaFile file(corpus_path(name));
    ASSERT_EQ(file.error, KPIX_OK) << name;
    const kpix_request request = {.stream = stream};
    Picture picture(16, 16);
    kpix_time landed;
    // Keeps messages from refused streams out of the test's own output; the text is dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kpix_extract(file.handle, &request, &picture.image, &landed), result) << name << " " << stream;
    testing::internal::GetCapturedStderr();
  }
}

// Nothing bounds a duration by the file's size, so a damaged header saturates it.
TEST(Open, ADamagedHeaderCanGiveTheLongestDuration) {
  // A chunk is its id, the size of its body in eight bytes, highest first, and the body.
  const auto chunk = [](const char* id, const Data& body) { return text(id) + be(8, body.size()) + body; };
  const Data properties =
      chunk("PROP", text("SND ") + chunk("fs  ", be(4, 40000)) + chunk("CHNL", be(2, 2) + Data(8, 'C')) +
                        chunk("CMPR", text("DSD ") + hex("02") + text("no")));
  // Written without the chunk helper because the size is meant to be false: it claims UINT64_MAX
  // bytes where 1000 follow.
  const Data sound = text("DSD ") + be(8, UINT64_MAX) + Data(1000);
  const Data dsdiff = chunk("FRM8", text("DSD ") + chunk("FVER", hex("01 05 00 00")) + properties + sound);

  // The header takes 1 + 3 + 7 = 11 bytes, and the number after the data repeats the length of the
  // whole tag, hence data.size() + 11.
  const auto tag = [](int type, const Data& data) {
    return be(1, type) + be(3, data.size()) + Data(7) + data + be(4, data.size() + 11);
  };
  // A single entry, "duration", holds the double 1e300. That is far beyond 64 bits, and converting
  // it to an integer unchecked would be undefined behaviour, so it has to be limited first.
  const Data metadata = hex("02") + be(2, 10) + text("onMetaData") + hex("08") + be(4, 1) + be(2, 8) +
                        text("duration") + hex("00") + be(8, std::bit_cast<uint64_t>(1e300)) +
                        hex("00 00 09");
  const Data sorenson = hex("12 00 00 84 01 82 00") + Data(50);
  const Data flv = text("FLV\1\1") + be(4, 9) + be(4, 0) + tag(18, metadata) + tag(9, sorenson);

  for (const Data& content : {dsdiff, flv}) {
    const MediaFile file(content);
    ASSERT_EQ(file.error, KPIX_OK);
    EXPECT_EQ(file.details.duration, INT64_MAX) << file.details.media_type;
  }
}

TEST(Dispatcher, RefusesCodecsWithoutADecoder) {
  for (const int codec_id : {101, 108, 109, 112, 122, 500}) {
    int err = 0;
    EXPECT_EQ(kpixcd_create(codec_id, 0, &err), nullptr);
    EXPECT_EQ(err, KPIXCD_ERR_ARG);
  }
}

TEST(FramePrefix, HasTheLayoutThatEachDecoderReads) {
  // 0140 and 00F0 are the width 320 and the height 240, and 3 is the length of the frame AABBCC.
  // kSizeAndConfig wants exactly four bytes of configuration, while kSizeAndConfigHead takes the
  // first four of a longer one. The kVc1Headers kinds drop what precedes 0000010F, and the first
  // of them is refused when there is no such code. kVc1HeadersAndFrameCode adds 0000010D only if
  // the frame does not already begin with a start code.
  const struct {
    Prefix prefix;
    const char *config, *frame, *expected;  // null: refused
  } cases[] = {
      {Prefix::kSize, "", "AABBCC", "0140 00F0 00000003"},
      {Prefix::kLength, "", "AABBCC", "03000000 0000000000000000"},
      {Prefix::kSizeAndConfig, "11223344", "AABBCC", "0140 00F0 11223344 00000003"},
      {Prefix::kSizeAndConfig, "1122334455", "AABBCC", nullptr},
      {Prefix::kSizeAndConfigHead, "1122334455", "AABBCC", "0140 00F0 11223344 00000003"},
      {Prefix::kSizeAndConfigHead, "112233", "AABBCC", nullptr},
      {Prefix::kVc1Layer, "1122334455", "AABBCC",
       "FFFFFFC5 04000000 11223344 F0000000 40010000 0C000000 000000000000000000000000 03000000 00000000"},
      {Prefix::kVc1Headers, "C4403C00000019 0000010F 77", "AABBCC", "0000010F 77"},
      {Prefix::kVc1Headers, "C4403C00000019", "AABBCC", nullptr},
      {Prefix::kVc1HeadersAndFrameCode, "25 0000010F 77", "AABBCC", "0000010F 77 0000010D"},
      {Prefix::kVc1HeadersAndFrameCode, "0000010F 77", "0000010E", "0000010F 77"},
  };
  for (const auto& [prefix, config, frame, expected] : cases) {
    // kMaxPrefixGrowth bounds how far the prefix may outgrow the configuration. The kVc1Layer row
    // needs 39 of it: 44 bytes written from 5.
    Data written(hex(config).size() + kMaxPrefixGrowth);
    const int size =
        write_prefix(prefix, {.width = 320, .height = 240}, hex(config), hex(frame), written.data());
    // A negative size means refused. Such a row then goes on with an empty buffer, which matches
    // the empty expectation.
    ASSERT_EQ(size >= 0, expected != nullptr) << config;
    written.resize(std::max(size, 0));
    EXPECT_EQ(written, hex(expected ? expected : ""));
  }
}

// The configuration may be the room that the layer is written into.
TEST(FramePrefix, TheSequenceLayerIsBuiltInPlace) {
  // 5 + 31 bytes make room for the 36 of the layer. The first four move from offset 0 to offset 8,
  // so they must be saved or moved before the front is overwritten; the fifth, 55, is not used.
  Data layer = hex("11223344 55") + Data(31);
  EXPECT_EQ(kpix_vc1_enc_slm(layer.data(), 5, layer.data(), 320, 240), KPIX_OK);
  EXPECT_EQ(layer, hex("FFFFFFC5 04000000 11223344 F0000000 40010000 0C000000 000000000000000000000000"));
  EXPECT_EQ(kpix_vc1_enc_slm(layer.data(), 3, layer.data(), 320, 240), KPIX_ERR_ARG);
  EXPECT_EQ(kpix_vc1_enc_slm(nullptr, 4, layer.data(), 320, 240), KPIX_ERR_ARG);
  EXPECT_EQ(kpix_vc1_enc_slm(layer.data(), 4, nullptr, 320, 240), KPIX_ERR_ARG);
}

TEST(FileBlocks, ReadRegionsAndWholeFiles) {
  MemoryFile source(text("0123456789"));
  void* file = source.ops.open(&source.ops, 0);
  Data buffer(4);
  // Bytes 7 to 10 of a file that ends at byte 9: a region that runs over the end is refused, not
  // shortened. The same open file must still serve the next read.
  kpix_file_region region = {.offset = 7, .size = 4};
  EXPECT_EQ(kpix_read_blk(&source.ops, file, &region, buffer.data()), KPIX_ERR_FAIL);
  region.offset = 2;
  EXPECT_EQ(kpix_read_blk(&source.ops, file, &region, buffer.data()), KPIX_OK);
  EXPECT_EQ(buffer, text("2345"));

  kpix_bitb whole = {};
  // The file stands at 6 after the region read, yet the block has to hold it from byte 0, and the
  // position is put back to 6 afterwards. The caller owns the data and releases it with free.
  ASSERT_EQ(kpix_file_to_bitb(&source.ops, file, 501, &whole), KPIX_OK);
  EXPECT_EQ(Data(whole.data, whole.data + whole.size), source.data);
  std::free(whole.data);
  int64_t position = 0;
  source.ops.getpos(file, &position);
  EXPECT_EQ(position, 6);
  source.ops.close(file);
}

}  // namespace
}  // namespace kpix::test
