// Files from ffmpeg and from the wild, against ffprobe.
#include <fstream>

#include "parsers/asf/kwmfd.h"
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "tests/support/probe.hpp"

namespace kpix::test {
namespace {

struct Frame {
  kpix_time time;
  size_t size;
};

constexpr char kPackets[] = "packet=stream_index,dts,size,flags";

std::vector<Frame> key_frames(const Probe& probe) {
  std::vector<Frame> keys;
  // Only the first video stream counts, and at() throws if there is none, so callers must know
  // that the file has video.
  for (const auto& key : probe.key_packets(probe.streams("video").at(0))) {
    keys.push_back({ms(key.number("dts")), static_cast<size_t>(key.number("size"))});
  }
  return keys;
}

std::vector<Frame> key_frames(const std::string& path) { return key_frames(Probe(path, kPackets)); }

// Takes the Simple Index Object off the file's end.
Data cut_index(Data& file) {
  // The first 8 bytes of the object's GUID, in the byte order of the file.
  const Data id = hex("90 08 00 33 B1 E5 CF 11");
  // The last match is taken, since the same bytes could turn up earlier in the data. If there is
  // none, the index comes back empty and the file stays whole.
  const auto at = std::find_end(file.begin(), file.end(), id.begin(), id.end());
  const Data index(at, file.end());
  file.erase(at, file.end());
  return index;
}

// The last key frame at or before the target (else the first), or the first one after it (else -1).
kpix_time expected_key(const std::vector<Frame>& keys, kpix_time target, bool after) {
  // upper_bound gives the first key frame strictly after the target, so one exactly at the target
  // counts as before it. With keys at 0, 480 and 960 ms, a target of 480 gives 480, or 960 for
  // `after`.
  const auto later = std::ranges::upper_bound(keys, target, {}, &Frame::time);
  if (after) return later == keys.end() ? -1 : later->time;
  // With no key frame before the target the first one is returned, so the list must not be empty.
  return later == keys.begin() ? later->time : later[-1].time;
}

kpix_time landing(MediaFile& file, kpix_time target, kpix_extract_opt options) {
  // A failure becomes -1, the value that expected_key() uses for "none", so the two can be
  // compared directly.
  const KeyFrame frame = file.key_frame(target, options);
  return frame.result == KPIX_OK ? frame.landed : -1;
}

TEST(Asf, WithoutIndexEveryKeyFrameIsFound) {
  for (const char* name : {"asf/dense.wmv", "asf/sparse.wmv", "asf/packed.wmv"}) {
    const auto keys = key_frames(media_path(name));
    Data content = read_file(media_path(name));
    cut_index(content);
    MediaFile file(content);
    // The targets start above 0, because a seek to 0 reports 0 whatever the time of the first key
    // frame is.
    for (kpix_time target = ms(20); target <= file.details.duration; target += ms(70)) {
      SCOPED_TRACE(testing::Message() << name << " at " << target);
      EXPECT_EQ(landing(file, target, 0), expected_key(keys, target, false));
      // With no index to show the key frame behind the target, the nearest one is the one at or
      // before it.
      EXPECT_EQ(landing(file, target, KPIX_EXTRACT_NEAREST), expected_key(keys, target, false));
      EXPECT_EQ(landing(file, target, KPIX_EXTRACT_NEXT), expected_key(keys, target, true));
    }
  }
}

// Key frames two seconds apart are all in the index, though only from the row behind each.
TEST(Asf, TheIndexInTheFileOrBesideItServesEveryMode) {
  const auto keys = key_frames(media_path("asf/sparse.wmv"));
  ASSERT_EQ(keys.size(), 3u);
  Data content = read_file(media_path("asf/sparse.wmv"));
  const Data index = cut_index(content);
  const TemporaryFile bare(content);
  const std::string sidecar = bare.path() + ".index";
  // The stream is a temporary that closes at the end of this statement, so the sidecar is complete
  // before a MediaFile looks for it.
  std::ofstream(sidecar) << std::string(index.begin(), index.end());
  // The first file has the index inside; the second has lost it and finds it under its own name
  // with ".index" added.
  for (const std::string& path : {media_path("asf/sparse.wmv"), bare.path()}) {
    MediaFile file(path);
    for (kpix_time target = ms(50); target < ms(6000); target += ms(100)) {
      SCOPED_TRACE(testing::Message() << path << " at " << target);
      const kpix_time before = expected_key(keys, target, false), after = expected_key(keys, target, true);
      EXPECT_EQ(landing(file, target, 0), before);
      EXPECT_EQ(landing(file, target, KPIX_EXTRACT_NEXT), after);
      // The later key frame wins only if it exists and is strictly closer. At equal distance the
      // earlier one is expected.
      EXPECT_EQ(landing(file, target, KPIX_EXTRACT_NEAREST),
                after >= 0 && after - target < target - before ? after : before);
    }
  }
  std::remove(sidecar.c_str());
}

// A row may lie 1.1 s before the target, and its key frame 0.48 s before that.
TEST(Asf, AnIndexThatSkipsKeyFramesStaysOnTheRightSideOfTheTarget) {
  MediaFile file(media_path("asf/dense.wmv"));
  const kpix_time first = key_frames(media_path("asf/dense.wmv"))[0].time;
  // Before the first key frame a seek lands after the target, and the difference would be
  // negative. The upper limit leaves a later key frame for the last target, without which
  // landing() would return -1.
  for (kpix_time target = first; target < ms(4800); target += ms(100)) {
    // The limit is the sum of the two distances, 1.1 + 0.48 = 1.58 s, rounded up.
    EXPECT_THAT(target - landing(file, target, 0), testing::AllOf(testing::Ge(0), testing::Lt(ms(1600))));
    EXPECT_GT(landing(file, target, KPIX_EXTRACT_NEXT), target);
  }
}

// Without an index every mode lands exactly, mode 3 as mode 0 does. Rows a second apart let an index pass
// over key frames, but never to the wrong side of the target.
TEST(Asf, RealFilesSeekWithTheirIndexBesideThemAndWithout) {
  KPIX_NEEDS_CORPUS();
  for (const std::string& name : corpus_files("asf")) {
    const std::string path = corpus_path(name);
    const kpix_details& details = MediaFile(path).details;
    const auto keys = details.video_count && details.duration ? key_frames(path) : std::vector<Frame>();
    // Files without video or duration stop here too. With a duration of 0 the loop over the
    // targets would advance by 0 and never end.
    if (keys.empty()) continue;
    Data content = read_file(path);
    const Data index = cut_index(content);
    const TemporaryFile bare(content), beside(content);
    const std::string sidecar = beside.path() + ".index";
    // If the file had no index, this writes an empty sidecar. The variant then counts as not
    // indexed, so an empty sidecar has to behave like none.
    std::ofstream(sidecar) << std::string(index.begin(), index.end());
    const std::pair<std::string, bool> variants[] = {
        {path, !index.empty()}, {beside.path(), !index.empty()}, {bare.path(), false}};
    for (const auto& [variant, indexed] : variants) {
      MediaFile file(variant);
      const auto is_key = [&](kpix_time time) {
        return std::ranges::find(keys, time, &Frame::time) != keys.end();
      };
      // The step is a fortieth of the duration, so the targets include 0 and reach the end of the
      // file.
      for (kpix_time target = 0; target <= file.details.duration; target += file.details.duration / 40) {
        SCOPED_TRACE(testing::Message() << name << (variant == path ? "" : " cut") << " at " << target);
        const kpix_time before = expected_key(keys, target, false), after = expected_key(keys, target, true);
        const kpix_time at_or_before = landing(file, target, 0),
                        next = landing(file, target, KPIX_EXTRACT_NEXT),
                        nearest = landing(file, target, KPIX_EXTRACT_NEAREST);
        if (!indexed) {
          // Target 0 reports 0 even where the first key frame has a later time, so it is kept
          // apart.
          EXPECT_EQ(at_or_before, target == 0 ? 0 : before);
          EXPECT_EQ(next, after);
          EXPECT_EQ(nearest, at_or_before);
          continue;
        }
        // An index may lead to an earlier key frame than the best one, so this asks for some key
        // frame on the right side. Landing after the target is allowed only on the first key
        // frame, when nothing lies before it.
        EXPECT_TRUE(target == 0
                        ? at_or_before == 0
                        : is_key(at_or_before) && (at_or_before <= target || at_or_before == keys[0].time))
            << at_or_before;
        // If a later key frame exists the seek has to find one, and if there is none it has to
        // fail. An index that passes over key frames is no excuse for either.
        EXPECT_TRUE(after < 0 ? next == -1 : is_key(next) && next > target) << next;
        EXPECT_TRUE(is_key(nearest) || (target == 0 && nearest == 0)) << nearest;
      }
    }
    std::remove(sidecar.c_str());
  }
}

TEST(Asf, SteppingShowsEveryKeyFrameOnce) {
  // The interval is the number of frames from one key frame to the next. In 150 frames that makes
  // 13 pictures for dense.wmv (0, 12 up to 144) and 30 for packed.wmv.
  for (const auto& [name, interval] : {std::pair("asf/dense.wmv", 12), std::pair("asf/packed.wmv", 5)}) {
    MediaFile file(media_path(name));
    for (int number = 0; number < 150; number += interval) {
      const Thumbnail next = file.extract(KPIX_TIME_NEXT_KEY_FRAME);
      ASSERT_EQ(next.result, KPIX_OK);
      EXPECT_EQ(frame_number(next.picture), number);
    }
    // Stepping past the last key frame is an error; it neither repeats the last picture nor starts
    // over.
    EXPECT_EQ(file.extract(KPIX_TIME_NEXT_KEY_FRAME).result, KPIX_ERR_STATE);
  }
}

TEST(Asf, AnAudioFileHasTagsAndSeeksByProportion) {
  MediaFile file(media_path("asf/sound.wma"), Source::kTable);
  ASSERT_EQ(file.details.audio_count, 1);
  EXPECT_EQ(file.details.aud[0].codec_id, KPIX_CODEC_WMA);
  EXPECT_EQ(file.details.aud[0].bits_per_second, 24000);
  EXPECT_STREQ(file.details.aud[0].language, "ger");
  // The text is UTF-16 with its closing zero: 6 units, 12 bytes. The length is spelled out because
  // the string would otherwise end at its first zero byte.
  EXPECT_EQ(text_of(file.details.tags->text[KPIX_TAG_TITLE]), std::string("T\0i\0t\0l\0e\0\0\0", 12));
  EXPECT_EQ(file.details.tags->track, 7);
  EXPECT_EQ(file.details.tags->year, -1);

  // A second demuxer is opened on the same source to seek in the audio stream directly. It reads
  // through file's operations and has to be deleted before file goes.
  kwmfd_handle* demuxer = kwmfd_create(&file.file->ops, nullptr, nullptr, nullptr);
  kpix_time time = ms(3000);
  // The same variable holds the target and receives the time reached.
  EXPECT_EQ(kwmfds_seek(kwmfds_open(demuxer, 0, nullptr), &time, &time, KPIX_SEEK_AT_OR_BEFORE), 0);
  // The position is worked out from the proportion of the file, so it is near the target but not
  // exact.
  EXPECT_NEAR(time, ms(3000), ms(200));
  kwmfd_delete(demuxer);
}

TEST(Asf, SurvivesEachFailingAllocationAndRead) {
  const Data content = read_file(media_path("asf/dense.wmv"));
  const KeyFrame sound = MediaFile(content).key_frame(ms(3000));
  fail_each_allocation([&](const FailingAllocation& failure) {
    MediaFile file(content);
    // Opening may fail only if an allocation really did. Otherwise the missing handle is a failure
    // of its own.
    ASSERT_TRUE(file.handle || failure.happened());
    if (!file.handle) return;
    const KeyFrame frame = file.key_frame(ms(3000));
    // After a failed allocation the result may be anything that is handled cleanly. A run without
    // a failure has to give the same data as the reference.
    EXPECT_TRUE(failure.happened() || frame.data == sound.data);
  });
  // The first run sets the real bound. If a run makes 20 reads, `reads` becomes 21, and the loop
  // goes on through number 20, a run in which no read fails.
  for (int number = 0, reads = 1; number < reads; ++number) {
    MemoryFile file(content);
    file.failing_read = number;
    kwmfd_handle* demuxer = kwmfd_create(&file.ops, nullptr, nullptr, nullptr);
    kpix_time time = ms(3000);
    // A failed read may make the seek fail, which is accepted. A seek that claims success has to
    // lie between the undisturbed landing and the target.
    if (kwmfds_seek(kwmfds_open(demuxer, 0, nullptr), &time, &time, KPIX_SEEK_AT_OR_BEFORE) == 0) {
      EXPECT_THAT(time, testing::AllOf(testing::Ge(sound.landed), testing::Le(ms(3000))));
    }
    kwmfd_delete(demuxer);
    reads = std::max(reads, file.reads + 1);
  }
}

// The tags hold UTF-16, and ffprobe prints UTF-8.
std::string utf8_of(const kpix_tag_text& text) {
  std::string utf8;
  // The condition leaves out a single byte at the end of an odd length.
  for (int i = 0; i + 1 < text.length; i += 2) {
    const int unit = text.data[i] | text.data[i + 1] << 8;
    if (unit == 0) break;
    // The number of bytes after the first: 0 below 0x80, 1 below 0x800, and 2 above.
    const int trailing = (unit >= 0x80) + (unit >= 0x800);
    // Shifting 0xFF80 puts the length marker into the low byte: 0xC0 for one trailing byte, 0xE0
    // for two. The unit 0xE9 gives 0xC0 | 3 = 0xC3, and the loop below adds 0x80 | 0x29 = 0xA9.
    utf8 += static_cast<char>((trailing ? 0xFF80 >> trailing : 0) | unit >> 6 * trailing);
    for (int left = trailing; left-- > 0;) utf8 += static_cast<char>(0x80 | (unit >> 6 * left & 0x3F));
  }
  return utf8;
}

void expect_tags(const kpix_tags* found, const Probe::Section& format) {
  // A file without tags has a null pointer here. It is compared as if its texts were empty and its
  // numbers -1, so ffprobe must not find any of these tags either.
  const kpix_tags tags = found ? *found : kpix_tags{.year = -1, .track = -1, .disc = -1};
  const std::pair<kpix_tag_field, std::string> texts[] = {{KPIX_TAG_TITLE, "title"},
                                                          {KPIX_TAG_ARTIST, "artist"},
                                                          {KPIX_TAG_ALBUM, "album"},
                                                          {KPIX_TAG_GENRE, "genre"},
                                                          {KPIX_TAG_ALBUM_ARTIST, "album_artist"},
                                                          {KPIX_TAG_COMPOSER, "composer"},
                                                          {KPIX_TAG_LYRICIST, "WM/Writer"},
                                                          {KPIX_TAG_DATE, "WM/OriginalReleaseYear"}};
  for (const auto& [field, key] : texts) {
    EXPECT_EQ(utf8_of(tags.text[field]), format.text("TAG:" + key)) << key;
  }
  const std::pair<int, std::string> numbers[] = {
      {tags.year, "WM/Year"}, {tags.track, "track"}, {tags.disc, "disc"}};
  for (const auto& [number, key] : numbers) {
    EXPECT_EQ(number, format.contains("TAG:" + key) ? format.number("TAG:" + key) : -1) << key;
  }
}

TEST(Asf, RealFilesAgreeWithFfprobe) {
  KPIX_NEEDS_CORPUS();
  // ffprobe ignores the duration in the header of a file that is much shorter than the header says.
  const std::map<std::string, double> cut_files = {{"asf/wmv_drm.wmv", 34.875},
                                                   {"asf/wmv7_three_video_streams.wmv", 103.9}};
  for (const std::string& name : corpus_files("asf")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    MediaFile file(path);
    const kpix_details& details = file.details;
    ASSERT_EQ(file.error, KPIX_OK);
    EXPECT_EQ(details.protection == KPIX_PROTECTION_ASF, name == "asf/wmv_drm.wmv");
    // The comparison yields 1 for the two files named and 0 for the others, which is the number of
    // pictures expected.
    EXPECT_EQ(details.picture_count, name == "asf/wma_issue_57.wma" || name == "asf/wma_many_tags.wma");
    const Probe probe(path, kPackets);
    EXPECT_EQ(sizes(details), probe.sizes());
    // This has to stop the test on a mismatch, because the loops below use the position of
    // ffprobe's streams as an index into the details.
    ASSERT_EQ(rates_and_channels(details), probe.rates_and_channels());
    // The fourcc table has no MP4S, nor WMA Voice. Without Extended Stream Properties both give no bit rate.
    const std::map<std::string, int> codecs = {{"wmv1", KPIX_CODEC_WMV7},
                                               {"wmv2", KPIX_CODEC_WMV8},
                                               {"wmv3", KPIX_CODEC_VC1},
                                               {"vc1", KPIX_CODEC_VC1_ADVANCED},
                                               {"msmpeg4v3", KPIX_CODEC_MP43},
                                               {"mpeg4", KPIX_CODEC_VIDEO_UNKNOWN},
                                               {"wmav2", KPIX_CODEC_WMA},
                                               {"wmapro", KPIX_CODEC_WMA_PRO},
                                               {"wmalossless", KPIX_CODEC_WMA_LOSSLESS},
                                               {"wmavoice", KPIX_CODEC_AUDIO_UNKNOWN}};
    for (int i = 0; const auto& video : probe.streams("video")) {
      // at() throws for a codec name that the table lacks, so a corpus file with a new codec needs
      // an entry there first.
      EXPECT_EQ(details.vid[i].codec_id, codecs.at(video.text("codec_name")));
      EXPECT_EQ(details.vid[i++].bits_per_second, video.number("bit_rate"));
    }
    for (int i = 0; const auto& audio : probe.streams("audio")) {
      EXPECT_EQ(details.aud[i].codec_id, codecs.at(audio.text("codec_name")));
      EXPECT_EQ(details.aud[i].language, audio.text("TAG:language"));
      EXPECT_EQ(details.aud[i++].bits_per_second, audio.number("bit_rate"));
    }
    expect_tags(details.tags, probe.format);
    // The format's duration adds the streams' different starts to the header's, which each stream has.
    const auto streams = probe.streams(details.audio_count ? "audio" : "video");
    // The first audio stream is the measure, or the first video stream in a file without audio.
    const double seconds = cut_files.contains(name) ? cut_files.at(name) : streams.at(0).number("duration");
    EXPECT_NEAR(details.duration / 1e7, seconds, 0.001);
    if (details.video_count == 0 || details.duration == 0) continue;

    // A seek to the start reports 0.
    for (int number = 0; const Frame& key : key_frames(probe)) {
      // Each call moves on to the next key frame, so the file is walked in step with ffprobe's
      // list.
      const KeyFrame frame = file.key_frame(KPIX_TIME_NEXT_KEY_FRAME);
      EXPECT_EQ(frame.landed, number++ == 0 ? 0 : key.time);
      // The size is a lower bound: the frame handed out may be longer than ffprobe's packet, but
      // not shorter.
      EXPECT_GE(frame.data.size(), key.size);
    }
  }
}

}  // namespace
}  // namespace kpix::test
