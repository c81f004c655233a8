// Bare audio files through the public interface.
#include <cmath>

#include "front/kpix_formats.h"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

TEST(AudioFile, TheNameMp3IsOnlyAFirstGuess) {
  const TemporaryFile video(read_file(media_path("front/clip.mp4")), "clip.MP3");
  MediaFile retried(video.path());
  EXPECT_EQ(retried.details.media_type, KPIX_MEDIA_MP4);
  EXPECT_EQ(retried.extract().result, KPIX_OK);

  const TemporaryFile sound(read_file(media_path("audio/layer2.mp2")), "sound.mp3");
  const MediaFile layer2(sound.path());
  EXPECT_EQ(layer2.details.media_type, 304);
  EXPECT_EQ(layer2.details.aud[0].codec_id, 304);
}

TEST(AudioFile, DescribesItsOneStream) {
  const struct {
    std::string name;
    int media_type, codec_id, sample_rate, channels, bits, detail;
    int milliseconds;
  } cases[] = {
      {"cover.mp3", 305, 305, 44100, 2, 16, 0, 1500},
      {"variable.mp3", 305, 305, 44100, 1, 16, 1, 1500},
      {"stereo.aac", 2007, 306, 44100, 2, 16, 1, 1500},
      {"six.flac", 322, 322, 44100, 6, 24, 0, 500},
  };
  for (const auto& [name, media_type, codec_id, sample_rate, channels, bits, detail, milliseconds] : cases) {
    SCOPED_TRACE(name);
    const MediaFile file(media_path("audio/" + name));
    const kpix_aud_desc& audio = file.details.aud[0];
    EXPECT_EQ(file.details.audio_count, 1);
    EXPECT_EQ(std::tuple(file.details.media_type, audio.codec_id, audio.sample_rate, audio.channels,
                         audio.bits_per_sample, audio.detail),
              std::tuple(media_type, codec_id, sample_rate, channels, bits, detail));
    // Encoders add up to two frames.
    EXPECT_THAT(file.details.duration - ms(milliseconds),
                testing::AllOf(testing::Ge(0), testing::Lt(ms(53))));
  }
}

TEST(AudioFile, HandsOutItsCoverButCannotDecodeIt) {
  MediaFile file(media_path("audio/cover.mp3"));
  EXPECT_EQ(file.details.aud[0].bits_per_second, 128000);
  EXPECT_EQ(file.tag(KPIX_TAG_TITLE), "Title");
  ASSERT_EQ(file.details.picture_count, 1);
  EXPECT_EQ(file.details.img[0].width, 48);

  kpix_request request = {};
  kpix_frame frame;
  ASSERT_EQ(kpix_mp123_extract(file.handle, &request, &frame, nullptr), KPIX_OK);
  EXPECT_EQ(Data(frame.data, frame.data + frame.size), read_file(media_path("audio/cover.jpg")));
  EXPECT_EQ(frame.codec_id, KPIX_PIC_JPEG);

  Picture picture(16, 16);
  kpix_time landed;
  EXPECT_EQ(kpix_extract(file.handle, &request, &picture.image, &landed), KPIX_ERR_FAIL);
  request.stream = 1;
  EXPECT_EQ(kpix_mp123_extract(file.handle, &request, &frame, nullptr), KPIX_ERR_ARG);
}

// Whatever the source, also where the file is only the head of a longer one.
TEST(AudioFile, RealFilesWithHeadersAgreeWithFfprobe) {
  KPIX_NEEDS_CORPUS();
  constexpr kpix_time kSecond = ms(1000);
  const struct {
    std::string name;
    kpix_time duration_step;  // the parser rounds down to this
    int rate_factor = 1;      // ffprobe counts DSD in bytes
  } cases[] = {
      {"alaw.wav", kSecond},
      {"float64.wav", kSecond},
      {"ms_adpcm.wav", kSecond},
      {"pcm24_info_tags.wav", kSecond},
      {"pcm8_id3_chunk.wav", kSecond},
      {"ape_380.ape", ms(1)},
      {"mac-396.ape", ms(1)},
      {"mac-399-tagged.ape", ms(1)},
      {"2822400-1ch-0s-silence.dsf", kSecond, 8},
      {"dsf_id3_cover.dsf", kSecond, 8},
      {"dst-64fs44-2ch.dff", 10, 8},
  };
  for (const auto& [name, step, rate_factor] : cases) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path("audio/" + name);
    const auto probed =
        ffprobe(path, "-select_streams a:0 -show_entries stream=sample_rate,channels,duration");
    ASSERT_EQ(probed.size(), 3u);
    for (const Source source : kAllSources) {
      const kpix_details details = MediaFile(path, source).details;
      EXPECT_EQ(details.aud[0].sample_rate, std::stoi(probed[0]) * rate_factor);
      EXPECT_EQ(details.aud[0].channels, std::stoi(probed[1]));
      EXPECT_EQ(details.duration / step, std::llround(std::stod(probed[2]) * kSecond) / step);
    }
  }
}

}  // namespace
}  // namespace kpix::test
