// Whole files, against what ffprobe and ffmpeg make of them.
#include "tests/parsers/flv/demuxed.hpp"
#include "tests/support/allocation.hpp"

namespace kpix::test {
namespace {

// The decoding times of the video key frames. ffprobe prints two fields a packet, time and flags,
// and counts FLV time in milliseconds. The flags of a key frame start with K.
std::vector<kpix_time> key_times(const std::string& path) {
  const auto fields = ffprobe(path, "-select_streams v -show_entries packet=dts,flags");
  std::vector<kpix_time> times;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i + 1][0] == 'K') times.push_back(ms(std::stoi(fields[i])));
  }
  return times;
}

// Compares the numbers without regard to order, because the file may hold its audio stream before
// its video stream.
void expect_streams_as_ffprobe(const std::string& path, const kpix_details& details) {
  std::vector<std::string> ours;
  const auto add = [&](int a, int b) { ours.insert(ours.end(), {std::to_string(a), std::to_string(b)}); };
  if (details.video_count) add(details.vid[0].width, details.vid[0].height);
  if (details.audio_count) add(details.aud[0].sample_rate, details.aud[0].channels);
  EXPECT_THAT(ffprobe(path, "-show_entries stream=width,height,sample_rate,channels"),
              testing::UnorderedElementsAreArray(ours));
}

TEST(Flv, DetailsDescribeTheStreams) {
  for (const char* name : {"flv/h264.flv", "flv/sorenson.flv", "flv/yuv444.flv", "flv/interlaced.flv"}) {
    expect_streams_as_ffprobe(media_path(name), MediaFile(media_path(name)).details);
  }

  const kpix_details h264 = MediaFile(media_path("flv/h264.flv")).details;
  EXPECT_NEAR(h264.duration, ms(6000), ms(100));
  EXPECT_EQ(h264.vid[0].codec_id, KPIX_CODEC_H264);
  EXPECT_EQ(h264.vid[0].fps, 25);
  // 25 frames a second are 40 ms each, so the count follows from the duration.
  EXPECT_EQ(h264.vid[0].frame_count, h264.duration / ms(40));
  EXPECT_TRUE(h264.vid[0].detail & KPIX_DETAIL_H264_HIGH);
  EXPECT_EQ(h264.aud[0].codec_id, KPIX_CODEC_AAC);
  const kpix_details sorenson = MediaFile(media_path("flv/sorenson.flv")).details;
  EXPECT_EQ(sorenson.vid[0].codec_id, KPIX_CODEC_SORENSON);
  EXPECT_EQ(sorenson.aud[0].codec_id, KPIX_CODEC_MP3);
  EXPECT_EQ(sorenson.aud[0].bits_per_second, 256000);
}

TEST(Flv, EveryModeLandsOnTheRightKeyFrameInAnyOrder) {
  for (const std::string name : {"h264", "indexed", "sorenson"}) {
    const std::string path = media_path("flv/" + name + ".flv");
    const std::vector<kpix_time> keys = key_times(path);
    ASSERT_EQ(keys.size(), 6u);
    Demuxed flv(read_file(path));
    // The middle between two key frames is a tie for the nearest mode. One unit to either side of
    // each key frame, added below, catches comparisons that are off by one.
    std::vector<kpix_time> targets = {1, flv.info.duration, (keys[1] + keys[2]) / 2};
    for (const kpix_time key : keys) targets.insert(targets.end(), {key - 1, key, key + 1});
    // 37 and 100 share no factor, so this visits each multiple of 60 ms below 6 s once, in jumps:
    // 0, 2220, 4440, 660 and so on. An answer that depended on the previous position would show up
    // here.
    for (int i = 0; i < 100; ++i) targets.push_back(ms(i * 37 % 100 * 60));
    std::erase(targets, 0);
    for (const kpix_time target : targets) {
      SCOPED_TRACE(name + " at " + std::to_string(target));
      const auto after = std::ranges::upper_bound(keys, target);
      // A target before the first key frame still lands on the first one.
      const kpix_time before = after == keys.begin() ? keys[0] : after[-1];
      // The -1 is also what Demuxed::seek() returns when the parser reports no landing.
      const kpix_time later = after == keys.end() ? -1 : *after;
      // Indexed by mode. In the second, a target exactly on a key frame stays there, except in the
      // indexed file, where the following one is expected. In the last, a tie goes to the earlier
      // key frame because the comparison is strict.
      const kpix_time expected[] = {before, before == target && name != "indexed" ? before : later, before,
                                    later >= 0 && later - target < target - before ? later : before};
      for (int mode = 0; mode < 4; ++mode) {
        ASSERT_EQ(flv.seek(target, mode), expected[mode]) << "mode " << mode;
        // A seek without a landing leaves no new frame to check.
        if (flv.result != 0) continue;
        EXPECT_FALSE(flv.frame().empty());
        EXPECT_EQ(flv.start, expected[mode]);
      }
    }
  }
}

TEST(Flv, SteppingShowsEveryKeyFrameOnce) {
  for (const std::string name : {"h264", "indexed", "timeless", "sorenson"}) {
    SCOPED_TRACE(name);
    MediaFile file(media_path("flv/" + name + ".flv"));
    const int interval = name == "sorenson" ? 5 : 25;
    for (int key = 0; key < 6; ++key) {
      const Thumbnail next = file.extract(KPIX_TIME_NEXT_KEY_FRAME);
      ASSERT_EQ(next.result, KPIX_OK);
      EXPECT_EQ(frame_number(next.picture), key * interval);
    }
    // Asking again after the end must give the same error, not start over.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(file.extract(KPIX_TIME_NEXT_KEY_FRAME).result, KPIX_ERR_STATE);
    if (name == "timeless") continue;
    EXPECT_EQ(frame_number(file.extract(ms(2900), KPIX_EXTRACT_NEAREST).picture), 2 * interval);
    // Stepping goes on from the key frame that the last extraction landed on, not from the end
    // that was reached above.
    EXPECT_EQ(frame_number(file.extract(KPIX_TIME_NEXT_KEY_FRAME).picture), 3 * interval);
  }
}

TEST(Flv, SurvivesEachFailingAllocationAndRead) {
  for (const char* name : {"flv/h264.flv", "flv/indexed.flv"}) {
    const Data content = read_file(media_path(name));
    const KeyFrame sound = MediaFile(content).key_frame(ms(3500));
    // An allocation may fail without harm to the result, but a missing handle or a different frame
    // is accepted only if one did fail.
    fail_each_allocation([&](const FailingAllocation& failure) {
      MediaFile file(content);
      ASSERT_TRUE(file.handle || failure.happened());
      if (!file.handle) return;
      const KeyFrame frame = file.key_frame(ms(3500));
      EXPECT_TRUE(frame.result == KPIX_OK ? frame.data == sound.data : failure.happened());
    });
    // The number of reads is not known beforehand, so each run raises the limit to its own count
    // plus one. If the longest run makes 40 reads, the number goes from 0 to 40.
    for (int number = 0, reads = 1; number < reads; ++number) {
      Demuxed flv(content, number);
      // A failed read may cost the landing but must not move it to another key frame.
      EXPECT_THAT(flv.seek(ms(3500), KPIX_SEEK_AT_OR_BEFORE), testing::AnyOf(-1, sound.landed));
      flv.frame();
      reads = std::max(reads, flv.file.reads + 1);
    }
  }
}

TEST(Flv, RealFilesAgreeWithFfmpeg) {
  KPIX_NEEDS_CORPUS();
  for (const std::string& name : corpus_files("flv")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    MediaFile file(path);
    ASSERT_EQ(file.error, KPIX_OK);
    // A file without video has no key frames to compare, so its sample rate is the whole check.
    if (file.details.video_count == 0) {
      EXPECT_EQ(file.details.aud[0].sample_rate, 22000);
      continue;
    }
    expect_streams_as_ffprobe(path, file.details);
    const int codec_id = file.details.vid[0].codec_id;
    if (codec_id == KPIX_CODEC_VIDEO_UNKNOWN) continue;

    const auto frames = ffprobe(path, "-select_streams v -show_entries packet=flags");
    auto frame = frames.begin();
    for (const kpix_time time : key_times(path)) {
      // Finds the packet number of the key frame, which reference_picture() needs. The increment
      // below makes the next search start behind it.
      frame = std::find_if(frame, frames.end(), [](const std::string& flags) { return flags[0] == 'K'; });
      const int number = static_cast<int>(frame++ - frames.begin());
      const Thumbnail next = file.extract(KPIX_TIME_NEXT_KEY_FRAME);
      ASSERT_EQ(next.result, KPIX_OK) << number;
      // The first packet is expected at 0 even if its own time is later.
      EXPECT_EQ(next.landed, number == 0 ? 0 : time);
      const Difference apart = difference(next.picture, reference_picture(path, number));
      // H.264 must match to the last bit, while the other codecs may differ slightly.
      EXPECT_TRUE(codec_id == KPIX_CODEC_H264 ? apart.largest == 0 : apart.psnr >= 42) << apart.psnr;
      if (time >= file.details.duration) continue;
      // A fresh file, asked for a moment just after the key frame, must give the same picture as
      // stepping did.
      EXPECT_EQ(MediaFile(path).extract(time + 1).picture.bytes(), next.picture.bytes());
    }
    EXPECT_EQ(file.extract(KPIX_TIME_NEXT_KEY_FRAME).result, KPIX_ERR_STATE);
  }
}

}  // namespace
}  // namespace kpix::test
