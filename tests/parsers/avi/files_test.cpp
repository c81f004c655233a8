// Files from ffmpeg and from the wild, against ffprobe and ffmpeg's pictures.
#include <cmath>
#include <map>
#include <span>

#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

// Times count the chunks before a frame, as ffprobe's decoding times do.
std::vector<kpix_time> key_times(const std::string& path) {
  // ffprobe gives two values for each packet, and a K at the start of the flags marks a key frame.
  const auto values = ffprobe(path, "-select_streams v:0 -show_entries packet=dts_time,flags");
  std::vector<kpix_time> times;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    // Decimal seconds are seldom exact as a double, so the product is rounded; cutting it off
    // could give a time one unit too low.
    if (values[i + 1][0] == 'K') times.push_back(std::llround(std::stod(values[i]) * KPIX_TIME_PER_SECOND));
  }
  return times;
}

TEST(AviFiles, SteppingShowsEveryKeyFrameOnce) {
  for (const std::string name : {"mp3", "pcm", "h264", "piped"}) {
    SCOPED_TRACE(name);
    const std::string path = media_path("avi/" + name + ".avi");
    const auto times = key_times(path);
    ASSERT_EQ(times.size(), 6u);
    MediaFile file(path);
    for (int n = 0; n < 6; ++n) {
      // Each call goes on from the key before it. Time and picture are checked apart, because a
      // right time could come with a wrong frame: the third key must show frame 50.
      const Thumbnail next = file.extract(KPIX_TIME_NEXT_KEY_FRAME);
      ASSERT_EQ(next.result, KPIX_OK);
      EXPECT_EQ(next.landed, times[n]);
      EXPECT_EQ(frame_number(next.picture), 25 * n);
    }
    EXPECT_EQ(file.extract(KPIX_TIME_NEXT_KEY_FRAME).result, KPIX_ERR_STATE);
    // Running out of keys must not spoil the file for later seeks. At 25 frames a second 3900 ms
    // is frame 97, and the key before it is 75, although 100 is nearer.
    EXPECT_EQ(frame_number(file.extract(ms(3900)).picture), 75);
  }
}

// Their frames do not state the picture's size, which the adapter puts in front.
TEST(AviFiles, MicrosoftCodecsGiveTheReferencePicture) {
  for (const std::string name : {"div3", "msmpeg4", "wmv1", "wmv2"}) {
    const std::string path = media_path("avi/" + name + ".avi");
    // 1500 ms lies between the keys at frames 25 and 50, and the earlier one is expected. Samples
    // may differ by 1 from the reference.
    EXPECT_THAT(MediaFile(path).extract(ms(1500)).picture, PlanesWithin(1, reference_picture(path, 25)))
        << name;
  }
}

TEST(AviFiles, DetailsAndTags) {
  MediaFile file(media_path("avi/mp3.avi"), Source::kTable);
  ASSERT_EQ(file.details.video_count, 1);
  const kpix_vid_desc& video = file.details.vid[0];
  EXPECT_EQ(std::tuple(video.codec_id, video.width, video.height, video.fps),
            std::tuple(int{KPIX_CODEC_MPEG4}, 160, 32, 25));
  EXPECT_TRUE(video.detail & KPIX_DETAIL_MPEG4_DIVX);
  const kpix_aud_desc& audio = file.details.aud[0];
  EXPECT_EQ(std::tuple(audio.codec_id, audio.sample_rate, audio.channels),
            std::tuple(int{KPIX_CODEC_MP3}, 16000, 1));
  EXPECT_STREQ(audio.language, "und");
  // Joined into one string, the four tags are checked at once, and a missing or swapped one shows
  // in the message.
  EXPECT_EQ(file.tag(KPIX_TAG_TITLE) + file.tag(KPIX_TAG_ARTIST) + file.tag(KPIX_TAG_GENRE) +
                file.tag(KPIX_TAG_DATE),
            "TitleArtistGenre2001");

  const MediaFile pcm(media_path("avi/pcm.avi"));
  EXPECT_EQ(pcm.details.aud[0].bits_per_second, 128000);
  EXPECT_EQ(pcm.details.duration, ms(6000));
  EXPECT_EQ(pcm.details.vid[0].frame_count, 150);
  // Some detail must be set, but a value below the DivX flag cannot contain that flag.
  EXPECT_THAT(pcm.details.vid[0].detail,
              testing::AllOf(testing::Gt(0u), testing::Lt(KPIX_DETAIL_MPEG4_DIVX)));

  const MediaFile hevc(media_path("avi/hevc10.avi"));
  EXPECT_EQ(hevc.details.vid[0].codec_id, KPIX_CODEC_HEVC);
  EXPECT_EQ(hevc.details.vid[0].detail, 0u);
}

TEST(AviFiles, AFailedReadGivesNoWrongPicture) {
  const Data content = read_file(media_path("avi/pcm.avi"));
  for (int number = 0; number < 12; ++number) {
    MediaFile file(content, Source::kTable);
    // Counted from the reads already made, so opening succeeds and the fault hits one of the
    // twelve reads that follow.
    file.file->failing_read = file.file->reads + number;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Thumbnail thumbnail = file.extract(ms(4500));
      // The first attempt may fail, but it must not leave damage behind: the second has to give
      // frame 100, the key before 4500 ms.
      if (thumbnail.result != KPIX_OK && attempt == 0) continue;
      EXPECT_EQ(frame_number(thumbnail.picture), 100);
      // If the faulty read has not been reached yet, a second attempt could run into it and would
      // fail without being wrong.
      if (file.file->reads <= file.file->failing_read) break;
    }
  }
}

TEST(AviFiles, RealFilesAgreeWithFfmpeg) {
  KPIX_NEEDS_CORPUS();
  for (const std::string& name : corpus_files("avi")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    MediaFile file(path);
    ASSERT_EQ(file.error, KPIX_OK);
    const kpix_vid_desc& video = file.details.vid[0];
    // The duration belongs to the whole file and comes last, so it is taken off before the values
    // are sorted by stream.
    auto expected =
        ffprobe(path, "-show_entries stream=codec_type,width,height,sample_rate,channels:format=duration");
    const double duration = std::stod(expected.at(expected.size() - 1));
    expected.pop_back();
    std::map<std::string, std::vector<std::string>> numbers;
    std::string type;
    for (const std::string& value : expected) {
      // A word starts a new stream and the numbers after it belong to that type: video 640 480
      // audio 48000 2 gives two lists of two. Several sound tracks share one list, in file order.
      if (std::isalpha(value[0])) {
        type = value;
      } else {
        numbers[type].push_back(value);
      }
    }
    EXPECT_THAT(numbers["video"],
                testing::ElementsAre(std::to_string(video.width), std::to_string(video.height)));
    // It holds no whole picture, and its header counts 5.1 sound as five channels.
    if (name == "avi/opendml_head_only.avi") continue;
    std::vector<std::string> audio;
    for (const kpix_aud_desc& track : std::span(file.details.aud, file.details.audio_count)) {
      audio.insert(audio.end(), {std::to_string(track.sample_rate), std::to_string(track.channels)});
    }
    EXPECT_EQ(audio, numbers["audio"]);
    if (video.codec_id != KPIX_CODEC_VIDEO_UNKNOWN) {
      // The comparison serves as the tolerance: 1 for MPEG-4 and 0, an exact match, for other
      // codecs.
      EXPECT_THAT(file.extract().picture,
                  PlanesWithin(video.codec_id == KPIX_CODEC_MPEG4, reference_picture(path)));
    }

    EXPECT_NEAR(static_cast<double>(file.details.duration) / KPIX_TIME_PER_SECOND, duration, 0.1);
    // Opened anew, so that stepping starts from the beginning and not from where the extraction
    // above left the file.
    MediaFile stepped(path);
    for (const kpix_time time : key_times(path)) {
      EXPECT_LT(std::abs(stepped.key_frame(KPIX_TIME_NEXT_KEY_FRAME).landed - time), ms(1)) << time;
    }
  }
}

}  // namespace
}  // namespace kpix::test
