/*
 * Builds DSF files in memory and checks what the parser reports, refuses, reads and seeks to.
 * dsf_file() turns a Layout into bytes, so a test can change one field and leave the rest as it
 * was. The payload comes from numbered(), so data that is read back can be compared by its byte
 * offset.
 */
#include "parsers/dsf/kdsffd.h"
#include "tests/support/audio_file.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

using Dsf = AudioFile<kdsffd_info, kdsffd_create, kdsffd_delete, kdsffd_get_frm, kdsffd_seek>;

struct Layout {
  int channels = 2;
  int rate = 40000;  // 1 byte of stereo in 0.1 ms
  int bits = 1;
  size_t size = 3 * 8192;
  Data tag;
};

Data dsf_file(const Layout& layout) {
  // The three headers take 28 + 52 + 12 = 92 bytes. The sample count in the format chunk is per
  // channel: a byte of stereo holds four samples of each, hence size * 4.
  const size_t end = 92 + layout.size;
  return text("DSD ") + le(8, 28) + le(8, end + layout.tag.size()) + le(8, layout.tag.empty() ? 0 : end) +
         text("fmt ") + le(8, 52) + le(4, 1) + le(4, 0) + le(4, 2) + le(4, layout.channels) +
         le(4, layout.rate) + le(4, layout.bits) + le(8, layout.size * 4) + le(4, 4096) + le(4, 0) +
         text("data") + le(8, layout.size + 12) + numbered(0, layout.size) + layout.tag;
}

Data title() { return id3v2(text("TIT2") + be(4, 6) + Data(3) + text("Title")); }

TEST(Dsf, DescribesItsSoundAndTag) {
  const Data content = dsf_file({.tag = title()});
  const MediaFile file(content);
  const kpix_aud_desc& audio = file.details.aud[0];
  EXPECT_EQ(std::tuple(file.details.media_type, audio.codec_id, audio.sample_rate, audio.bits_per_second,
                       file.details.duration),
            std::tuple(2012, 335, 40000, 0, ms(2000)));
  EXPECT_EQ(file.tag(KPIX_TAG_TITLE), "Title");
  EXPECT_EQ(file.details.tags->year, 0);
  Dsf::check_failures(content, -2);
}

TEST(Dsf, RefusesWhatItCannotPlay) {
  for (const Layout& layout :
       {Layout{.channels = 3}, {.channels = 0}, {.rate = 11289601}, {.rate = 0}, {.bits = 8}}) {
    EXPECT_EQ(Dsf(dsf_file(layout)).error, -6);
  }
  // The first two chunks end at byte 80, so 79 bytes fail and 80 open even without a data chunk.
  for (const auto& [size, error] : {std::pair(0, -5), {27, -5}, {79, -5}, {80, 0}}) {
    EXPECT_EQ(Dsf(first_bytes(dsf_file({}), size)).error, error) << size;
  }
}

TEST(Dsf, SeeksToTheNearestBlocksAndStopsBeforeTheTag) {
  Dsf dsf(dsf_file({.tag = title()}));
  EXPECT_EQ(kdsffd_parse_id3v2(dsf.handle), 1);
  const AudioFrame first = dsf.read(8);
  EXPECT_EQ(std::tuple(first.result, first.data), std::tuple(0, numbered(0, 8)));
  EXPECT_THAT(first.end, testing::AnyOf(ms(10), ms(10) - 1));  // 100 bytes, divided in floating point

  // One block of each channel makes 8192 bytes, so the choice changes just past byte 4096. The
  // seek returns the target itself, not the time of the block.
  for (const auto& [target, byte] : {std::pair(4096500, 0), {4097500, 8192}, {20000000, 16384}}) {
    EXPECT_EQ(dsf.seek(target), target);
    EXPECT_EQ(dsf.read(8).data, numbered(byte, 8)) << target;
  }
  EXPECT_EQ(dsf.seek(ms(2000) + 1), -KPIX_PARSER_END);
  // The refused seek leaves the position at 16384 + 8, and 24576 - 16392 = 8184 bytes remain
  // before the tag.
  const AudioFrame last = dsf.read(9000);
  EXPECT_EQ(std::tuple(last.result, last.data), std::tuple(1, numbered(16392, 8184)));
}

TEST(Dsf, ARealCoverIsTheOneFfmpegFinds) {
  KPIX_NEEDS_CORPUS();
  const std::string path = corpus_path("audio/dsf_id3_cover.dsf");
  MediaFile file(path);
  EXPECT_EQ(file.key_frame().data, video_packet(path));
}

}  // namespace
}  // namespace kpix::test
