// Files that muxers wrote.
#include <cmath>

#include "tests/parsers/matroska/demuxed.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/probe.hpp"

namespace kpix::test {
namespace {

// Runs the demuxer and the media layer on files that muxers wrote and takes ffprobe's answers as
// the measure. packets() turns ffprobe's list into times, sizes and key flags, from which the
// tests work out where a seek must land and what a frame must hold. The fixed clips cover seeking
// with and without Cues, details, prefixes, laces and failing memory or reads. The last test
// compares a corpus of files, whose results are brought into the same form on both sides first.
std::string clip(const std::string& name) { return media_path("matroska/" + name); }

// The times and sizes of a stream's packets by ffprobe.
struct Packet {
  // In units of 100 ns, so the 0.2 seconds of ffprobe become 2,000,000.
  kpix_time time;
  size_t size;
  bool key;
};

std::vector<Packet> packets(const std::string& path, const std::string& stream) {
  const auto values =
      ffprobe(path, "-select_streams " + stream + " -show_entries packet=pts_time,size,flags");
  std::vector<Packet> list;
  // ffprobe's values come as one flat list, three to a packet: time, size and flags. An incomplete
  // group at the end is left out.
  for (size_t i = 0; i + 2 < values.size(); i += 3) {
    list.push_back(
        {std::llround(std::stod(values[i]) * 1e7), std::stoul(values[i + 1]), values[i + 2][0] == 'K'});
  }
  return list;
}

struct Seekable {
  const char* name;
  // Whether the file has Cues to seek by, which changes several of the expected landings.
  bool cues;
  int stream = 0;
};

class MatroskaSeek : public testing::TestWithParam<Seekable> {};

// The clips have five key frames, and every tenth picture is one: the number drawn in a picture
// must be 10 * key. That checks the decoded picture as well as the time reported for it.
TEST_P(MatroskaSeek, LandsOnTheRightKeyFrame) {
  const char* const name = GetParam().name;
  const bool cues = GetParam().cues;
  const int stream = GetParam().stream;
  std::vector<Packet> keys = packets(clip(name), "v:" + std::to_string(stream));
  std::erase_if(keys, [](const Packet& packet) { return !packet.key; });
  ASSERT_EQ(keys.size(), 5u);

  MediaFile file(clip(name));
  const auto expect = [&](kpix_time time, kpix_extract_opt options, int key, kpix_time landed) {
    const Thumbnail frame = file.extract(time, options, stream);
    EXPECT_EQ(frame.result, KPIX_OK) << time;
    EXPECT_EQ(frame.landed, landed) << time;
    EXPECT_EQ(frame_number(frame.picture), 10 * key) << time;
  };
  for (int key = 0; key < 5; ++key) {
    const KeyFrame frame = file.key_frame(KPIX_TIME_NEXT_KEY_FRAME, 0, stream);
    // The first key frame is reported as 0, even where its packet has a slightly later time.
    EXPECT_EQ(frame.landed, key ? keys[key].time : 0);
  }
  // A sixth step finds nothing, and the seeks below must work all the same after it.
  EXPECT_EQ(file.key_frame(KPIX_TIME_NEXT_KEY_FRAME, 0, stream).result, KPIX_ERR_STATE);
  expect(ms(2900), 0, 2, keys[2].time);
  expect(keys[3].time, 0, 3, keys[3].time);
  expect(keys[1].time, KPIX_EXTRACT_NEXT, 2, keys[2].time);
  // With Cues the nearer, later key frame is found. Without them the nearest falls back to the one
  // before.
  expect(ms(3700), KPIX_EXTRACT_NEAREST, cues ? 4 : 3, keys[cues ? 4 : 3].time);
  // Before the first key frame, which may be a little after 0.
  expect(1, 0, 0, cues ? 0 : keys[0].time);
  expect(1, KPIX_EXTRACT_NEAREST, 0, cues ? 0 : keys[0].time);
  // If the first key frame comes later than 1, it is itself the next one; otherwise the second is.
  const int after_one = keys[0].time > 1 ? 0 : 1;
  expect(1, KPIX_EXTRACT_NEXT, after_one, keys[after_one].time);
  EXPECT_EQ(file.key_frame(ms(4500), KPIX_EXTRACT_NEXT, stream).result, KPIX_ERR_STATE);

  // Back from the fourth key frame; only the Cues know where the earlier ones are.
  Demuxed demuxed(read_file(clip(name)), stream);
  EXPECT_EQ(demuxed.seek(keys[3].time), keys[3].time);
  for (const int key : {2, 1}) {
    // The time passed makes no difference here: each step goes back one key frame from where the
    // last seek landed.
    EXPECT_EQ(demuxed.seek(0, KPIX_SEEK_PREVIOUS), cues ? keys[key].time : kpix_time{KMKVD_ERR_CANNOT});
  }
  if (cues) {
    // Reading must go on from the key frame stepped back to, not from the place before the steps.
    EXPECT_EQ(demuxed.next().start, keys[1].time);
  }
}

INSTANTIATE_TEST_SUITE_P(Muxers, MatroskaSeek,
                         testing::Values(Seekable{"h264.mkv", true}, Seekable{"mpeg4.mkv", true},
                                         Seekable{"piped.mkv", false}, Seekable{"subtitled.mkv", true},
                                         Seekable{"two_videos.mkv", true},
                                         Seekable{"two_videos.mkv", true, 1}, Seekable{"merged.mkv", true},
                                         Seekable{"no_cues.mkv", false}, Seekable{"groups.mkv", true},
                                         Seekable{"vp9_no_cues.mkv", false}));

TEST(Matroska, StepsBackAndListsKeyFrames) {
  Demuxed file(read_file(clip("vp9.webm")), 0, 0);
  kpix_idx_entry table[5];
  int count = 0;
  // The room is given in bytes, and a single byte too few for five entries is refused.
  EXPECT_EQ(kmkvds_get_idx_table(file.stream, table, sizeof table - 1, nullptr, &count), KMKVD_ERR_ROOM);
  EXPECT_EQ(kmkvds_get_idx_table(file.stream, table, sizeof table, nullptr, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(table[4].time, ms(4000));
  EXPECT_EQ(file.seek(ms(2500), KPIX_SEEK_NEAREST), ms(2000));
  // From 2000 the steps go to 1000 and 0, and a further step stays at 0.
  for (const int time : {1000, 0, 0}) EXPECT_EQ(file.seek(0, KPIX_SEEK_PREVIOUS), ms(time));
  // Nothing is later than the last key frame. The stream is then at its end, and the seek after it
  // has to bring it back.
  EXPECT_EQ(file.seek(ms(4000), KPIX_SEEK_NEXT), KPIX_PARSER_END);
  EXPECT_EQ(file.next().result, KPIX_PARSER_END);
  EXPECT_EQ(file.seek(ms(3000)), ms(3000));
  EXPECT_EQ(file.seek(0), 0);
  EXPECT_EQ(file.next().data, video_packet(clip("vp9.webm")));
  // This is the second frame; at 100 ms a frame it ends at 200.
  EXPECT_EQ(file.next().end, ms(200));
  EXPECT_EQ(kmkvds_seek(file.stream, nullptr, nullptr, KPIX_SEEK_AT_OR_BEFORE), KMKVD_ERR_ARG);
  EXPECT_EQ(file.seek(0, 4), KMKVD_ERR_CANNOT);
}

TEST(Matroska, Details) {
  const MediaFile file(clip("subtitled.mkv"));
  const kpix_details& details = file.details;
  EXPECT_THAT(details.vid[0],
              testing::FieldsAre(KPIX_CODEC_H264, 80, 48, 0, 0, 10, 50, 0, KPIX_DETAIL_H264_HIGH | 10));
  EXPECT_EQ(details.aud[0].codec_id, KPIX_CODEC_AAC);
  EXPECT_EQ(details.txt[0].codec_id, KPIX_CODEC_SRT);
  EXPECT_STREQ(details.txt[0].language, "fin");
  EXPECT_EQ(text_of(details.txt[0].name), "Suomi");
  EXPECT_EQ(file.tag(KPIX_TAG_TITLE), "Bars");
  EXPECT_EQ(MediaFile(clip("merged.mkv")).details.aud[0].channels, 1);
  EXPECT_EQ(MediaFile(clip("zlib.mkv")).details.video_count, 0);
}

TEST(Matroska, PrefixFollowsTheCodec) {
  for (const char* name : {"wmv1.mkv", "msmpeg4.mkv"}) {
    const Data packet = video_packet(clip(name));
    // Eight bytes go before the packet: width, height and packet size, all big-endian.
    EXPECT_EQ(MediaFile(clip(name)).key_frame().data, be(2, 80) + be(2, 48) + be(4, packet.size()) + packet);
  }
  EXPECT_EQ(MediaFile(clip("wmv2.mkv")).extract().result, KPIX_ERR_UNSUPPORTED);
  const Data packet = video_packet(clip("vp9.webm"));
  // For VP9 twelve bytes go before it: the size, this time little-endian, and eight zero bytes.
  EXPECT_EQ(MediaFile(clip("vp9.webm")).key_frame().data, le(4, packet.size()) + Data(8) + packet);
}

TEST(Matroska, LacedAudioComesFrameByFrame) {
  Demuxed file(read_file(clip("audio.mka")));
  // No frame starts at -1, so the first frame's time is compared.
  kpix_time block_time = -1;
  for (const Packet& packet : packets(clip("audio.mka"), "a")) {
    const Demuxed::Frame frame = file.next();
    // Stops at the first difference, since all later frames would be out of step too.
    ASSERT_EQ(frame.data.size(), packet.size);
    // Frames of one lace share the time of their block, so just the first frame at each new time
    // is held against ffprobe. Its times are rounded to a microsecond, which is the 10 units
    // allowed.
    if (std::exchange(block_time, frame.start) != frame.start) {
      EXPECT_NEAR(frame.start, packet.time, 10);
    }
  }
  EXPECT_EQ(file.next().result, KPIX_PARSER_END);
  // 144 * 64000 / 48000 bytes a frame.
  EXPECT_EQ(Demuxed(read_file(clip("mp3_laced.mka"))).format(), le(2, 1) + Data(4) + le(2, 192) + Data(4));
}

TEST(Matroska, SurvivesFailingAllocationsAndReads) {
  for (const char* name : {"subtitled.mkv", "no_cues.mkv"}) {
    const Data content = read_file(clip(name));
    // Taken before any allocation fails, as the answer that an undisturbed run has to give.
    const Data expected = MediaFile(content).key_frame(ms(2500)).data;
    fail_each_allocation([&](const FailingAllocation& failure) {
      MediaFile file(content);
      // A wrong or missing result is accepted only if an allocation did fail in this run.
      const bool right = file.handle && file.key_frame(ms(2500)).data == expected;
      EXPECT_TRUE(right || failure.happened());
    });
    for (int read = 0; read < 40; ++read) {
      Demuxed file(content);
      // Counted from the reads that opening took, so the failure hits the seek or the frame after
      // it. Nothing is expected of the result; the run just has to come through.
      file.file.failing_read = file.file.reads + read;
      if (file.seek(ms(2500)) > 0) file.next();
    }
  }
}

// Each stream's codec id, and the language of sound and text.
std::vector<std::string> codecs_and_languages(const kpix_details& details) {
  // Video, sound and text in this order, as in the overload for ffprobe's answers, because the two
  // lists are compared entry by entry.
  std::vector<std::string> found;
  for (const auto& video : std::span(details.vid, details.video_count)) {
    found.push_back(std::to_string(video.codec_id));
  }
  for (const auto& audio : std::span(details.aud, details.audio_count)) {
    found.push_back(std::to_string(audio.codec_id) + " " + audio.language);
  }
  for (const auto& text : std::span(details.txt, details.text_count)) {
    found.push_back(std::to_string(text.codec_id) + " " + text.language);
  }
  return found;
}

std::vector<std::string> codecs_and_languages(const Probe& probe) {
  const std::map<std::string, int> ids = {{"h264", KPIX_CODEC_H264},   {"hevc", KPIX_CODEC_HEVC},
                                          {"mpeg4", KPIX_CODEC_MPEG4}, {"vp8", KPIX_CODEC_VP8},
                                          {"vp9", KPIX_CODEC_VP9},     {"aac", KPIX_CODEC_AAC},
                                          {"ac3", KPIX_CODEC_AC3},     {"vorbis", KPIX_CODEC_VORBIS},
                                          {"opus", KPIX_CODEC_OPUS},   {"subrip", KPIX_CODEC_SRT}};
  std::vector<std::string> found;
  for (const std::string type : {"video", "audio", "subtitle"}) {
    for (const auto& stream : probe.streams(type)) {
      const std::string name = stream.text("codec_name");
      // A codec name that is not in the map gives -1.
      std::string line = std::to_string(ids.contains(name) ? ids.at(name) : -1);
      // ffprobe leaves out "und".
      const std::string language = stream.text("TAG:language");
      if (type != "video") line += " " + (language.empty() ? "und" : language);
      found.push_back(line);
    }
  }
  return found;
}

double frame_rate(const std::string& fraction) {
  // ffprobe writes the rate as a fraction, such as 30000/1001 for about 29.97, and the slash has
  // to be there.
  const size_t slash = fraction.find('/');
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

TEST(Matroska, RealFilesAgreeWithFfprobe) {
  KPIX_NEEDS_CORPUS();
  for (const std::string& name : corpus_files("matroska")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    MediaFile file(path);
    // Files with "encrypted" in their name must fail to open, and the rest of the loop is then
    // skipped for them.
    ASSERT_EQ(file.error, name.find("encrypted") == name.npos ? KPIX_OK : KPIX_ERR_FAIL);
    if (!file.handle) continue;
    const kpix_details& details = file.details;
    const Probe probe(path);
    EXPECT_EQ(sizes(details), probe.sizes());
    EXPECT_EQ(rates_and_channels(details), probe.rates_and_channels());
    EXPECT_EQ(details.text_count, std::ssize(probe.streams("subtitle")));
    EXPECT_NEAR(details.duration / 1e7, probe.format.number("duration"), 0.001);
    EXPECT_EQ(codecs_and_languages(details), codecs_and_languages(probe));
    // The Segment's title comes before every tag's, which may be a chapter's or a track's.
    if (const std::string title = probe.format.text("TAG:title"); !title.empty()) {
      EXPECT_EQ(file.tag(KPIX_TAG_TITLE), title);
    }
    EXPECT_EQ(file.tag(KPIX_TAG_ARTIST), probe.format.text("TAG:ARTIST"));
    EXPECT_EQ(file.tag(KPIX_TAG_DATE), probe.format.text("TAG:DATE_RELEASED"));
    // The year of the muxing date, which ffprobe gives under another name when a tag has that one.
    if (const std::string muxed = probe.format.text("TAG:creation_time"); !muxed.empty()) {
      ASSERT_NE(details.tags, nullptr);
      EXPECT_EQ(details.tags->year, std::stoi(muxed.substr(0, 4)));
    }
    for (int i = 0; const auto& video : probe.streams("video")) {
      // Without a frame duration in the track, ffprobe guesses one, and the details say 0.
      const int fps = details.vid[i++].fps;
      if (fps != 0) {
        // The details hold whole frames per second, cut and not rounded: 29.97 is 29.
        EXPECT_EQ(fps, static_cast<int>(frame_rate(video.text("r_frame_rate"))));
      }
    }
    if (details.video_count > 0) {
      EXPECT_EQ(file.key_frame(details.duration / 100).result, KPIX_OK);
      // Key frame by key frame from the start, which reports 0.
      std::vector<Packet> keys = packets(path, "v:0");
      std::erase_if(keys, [](const Packet& packet) { return !packet.key; });
      // A new file, because the key frame asked for above has already moved the first one.
      MediaFile walked(path);
      // At most 20 key frames are walked, which bounds the time spent on long files.
      for (size_t i = 0; i < std::min<size_t>(keys.size(), 20); ++i) {
        EXPECT_EQ(walked.key_frame(KPIX_TIME_NEXT_KEY_FRAME).landed, i == 0 ? 0 : keys[i].time) << i;
      }
    }
  }
}

}  // namespace
}  // namespace kpix::test
