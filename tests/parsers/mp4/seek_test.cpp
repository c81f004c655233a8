// Files that ffmpeg wrote, through the public interface. A frame is known by the bytes that ffmpeg reads.
#include "common/bytes.hpp"
#include "front/kpix_formats.h"
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

// Seeks and steps through MP4 files and checks which key frame comes back, at what time and with
// which bytes. packets_of() takes the expected bytes from ffprobe's sizes and positions, and
// ends_with() compares them with the tail of a frame, since a prefix may come first. Most clips
// show a frame for 100 ms with a key frame each second, so frame 20 belongs to 2000 ms. MediaFile
// keeps its position between calls, which makes the order of calls part of several tests.
constexpr kpix_extract_opt kBefore = 0;
// Given as the time, this asks for the key frame after the one given last, or for the first on a
// newly opened file.
constexpr kpix_time kStep = KPIX_TIME_NEXT_KEY_FRAME;
// As a frame number: no key frame fits, and KPIX_ERR_STATE is expected.
constexpr int kNone = -1;

// The iterator points at the type, four bytes behind the start of the box, so writing there
// renames the box and leaves its size alone.
Data::iterator find_box(Data& file, std::string_view type) {
  return std::search(file.begin(), file.end(), type.begin(), type.end());
}

// ffmpeg leaves a fragmented file's duration open.
Data with_duration(Data file, uint32_t milliseconds) {
  // Points at the version byte. In version 1 the two times before the duration take 8 bytes each,
  // so it lies at 4 + 8 + 8 + 4 = 24 and is 8 bytes long; in version 0 it lies at 4 + 4 + 4 + 4 =
  // 16 and is 4 long. The number is in the movie's timescale, hence milliseconds only where that
  // is 1000.
  const auto header = find_box(file, "mvhd") + 4;
  const Data duration = *header == 1 ? be(8, milliseconds) : be(4, milliseconds);
  std::ranges::copy(duration, header + (*header == 1 ? 24 : 16));
  return file;
}

// The video packets, with start codes in place of their four-byte NAL unit lengths.
std::vector<Data> packets_of(const std::string& path) {
  const Data file = read_file(path);
  const auto values = ffprobe(path, "-select_streams v:0 -show_entries packet=size,pos");
  std::vector<Data> packets;
  // ffprobe prints the size before the position, so each packet takes two values.
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    const auto start = file.begin() + std::stoi(values[i + 1]);
    Data& packet = packets.emplace_back(start, start + std::stoi(values[i]));
    // A start code is as long as the length it replaces, so the packet keeps its size. The length
    // must be read before it is overwritten, as it leads to the next unit. MPEG-4 video has no
    // such lengths and is left as it is.
    for (size_t at = 0; at < packet.size() && !path.ends_with("mpeg4.mov");) {
      const auto length = load_be<uint32_t>(&packet[at]);
      store_be<uint32_t>(&packet[at], 1);
      at += 4 + length;
    }
  }
  return packets;
}

// A frame is its prefix and then the packet.
bool ends_with(Bytes frame, const Data& packet) {
  // The size is checked first because last() may not ask for more bytes than the frame has.
  return frame.size() >= packet.size() && std::ranges::equal(frame.last(packet.size()), packet);
}

struct Clip {
  const char* name;
  const char* file;
  kpix_time delay = 0;  // of every time, by the first composition offset
  bool lacks_duration = false;
  bool without_sync_table = false;
};

class Mp4Clip : public testing::TestWithParam<Clip> {
 protected:
  Data content() const {
    Data file = read_file(path_);
    // Renaming the box hides the sync table without moving a byte, so the chunk offsets in the
    // file still hold.
    if (GetParam().without_sync_table) std::ranges::copy(text("free"), find_box(file, "stss"));
    return GetParam().lacks_duration ? with_duration(file, 4000) : file;
  }

  void expect_frame(MediaFile& media, kpix_time time, kpix_extract_opt options, int number) const {
    SCOPED_TRACE(testing::Message() << "time " << time << ", options " << options);
    const KeyFrame found = media.key_frame(time, options);
    ASSERT_EQ(found.result, number == kNone ? KPIX_ERR_STATE : KPIX_OK);
    if (number == kNone) return;
    // Frame 20 is expected at 2000 ms, or at 2200 ms in the clip with a delay of 200 ms.
    EXPECT_EQ(found.landed, ms(100 * number) + GetParam().delay);
    EXPECT_TRUE(ends_with(found.data, packets_.at(number)));
  }

  const std::string path_ = media_path(std::string("mp4/") + GetParam().file);
  // Has to stay behind path_: members are initialized in the order of declaration, and this one
  // reads the path.
  const std::vector<Data> packets_ = packets_of(path_);
};

TEST_P(Mp4Clip, EveryModeLandsOnItsKeyFrameAndSteppingVisitsAll) {
  // The key frames 0, 10, 20 and 30 lie at whole seconds. 1500 ms is equally far from 10 and 20,
  // and the earlier one wins. After 3000 ms there is no next key frame, but still a nearest one.
  const struct {
    int time_ms;
    int before, next, nearest;
  } cases[] = {{2700, 20, 30, 30}, {1200, 10, 20, 10}, {1500, 10, 20, 10}, {3700, 30, kNone, 30},
               {2000, 20, 20, 20}, {0, 0, 0, 0},       {999, 0, 10, 10},   {3000, 30, 30, 30}};
  for (const Source source : kAllSources) {
    MediaFile media(content(), source);
    ASSERT_EQ(media.error, KPIX_OK);
    // The second kNone shows that stepping past the end stays at the end and does not start again.
    for (const int number : {0, 10, 20, 30, kNone, kNone}) expect_frame(media, kStep, 0, number);
    for (const auto& [time_ms, before, next, nearest] : cases) {
      const kpix_time time = ms(time_ms) + GetParam().delay;
      // Without a sync table the three modes give the same frame, the one at or before the time.
      const bool has_modes = !GetParam().without_sync_table;
      expect_frame(media, time, KPIX_EXTRACT_NEXT, has_modes ? next : before);
      expect_frame(media, time, KPIX_EXTRACT_NEAREST, has_modes ? nearest : before);
      // This mode comes last of the three because the step that follows continues from the frame
      // it lands on.
      expect_frame(media, time, kBefore, before);
      expect_frame(media, kStep, 0, before < 30 ? before + 10 : kNone);
    }
    expect_frame(media, media.details.duration, kBefore, 30);
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, Mp4Clip,
                         testing::Values(Clip{"Plain", "plain.mp4"}, Clip{"BFrames", "bframes.mp4", ms(200)},
                                         Clip{"NegativeOffsets", "negative.mp4"}, Clip{"Mpeg4", "mpeg4.mov"},
                                         Clip{"UnseekableSideTrack", "side_track.mov"},
                                         Clip{"ProbedH264", "plain.mp4", 0, false, true},
                                         Clip{"ProbedMpeg4", "mpeg4.mov", 0, false, true},
                                         Clip{"RandomAccess", "tfra.mp4", 0, true},
                                         Clip{"UnbrandedWithSeveralRuns", "runs.mp4", 0, true},
                                         Clip{"OneSegmentIndex", "sidx.mp4", 0, true},
                                         Clip{"IndexPerSegment", "segments.mp4", 0, true},
                                         Clip{"Piff", "piff.ismv", 0, true}),
                         [](const auto& row) { return row.param.name; });

// Key frames are chosen by the time at which they are shown, which in an open GOP comes after that of
// pictures decoded behind them (in HEVC, the RASL pictures of a CRA picture).
TEST(Mp4Seek, OpenGopsLandOnTheKeyFrameShownAtOrAroundTheTime) {
  const std::string path = media_path("mp4/open_gop.mp4");
  const auto packets = packets_of(path);
  // The times as this library gives them: without the edit list.
  const auto values =
      ffprobe(path, "-ignore_editlist 1 -select_streams v:0 -show_entries packet=pts_time,flags");
  // Two values per packet, in the same order as packets_of(), so one index serves both lists.
  ASSERT_EQ(values.size(), 2 * packets.size());
  struct Shown {
    kpix_time time;
    size_t packet;
  };
  std::vector<Shown> keys;
  bool shown_before_its_key_frame = false;
  for (size_t i = 0; i < packets.size(); ++i) {
    const auto time = static_cast<kpix_time>(std::llround(std::stod(values[2 * i]) * KPIX_TIME_PER_SECOND));
    if (values[2 * i + 1].starts_with('K')) keys.push_back({time, i});
    // Makes sure that the clip has what this test is about: a picture stored behind a key frame
    // but shown before it.
    shown_before_its_key_frame |= !keys.empty() && time < keys.back().time;
  }
  ASSERT_EQ(keys.size(), 4u);
  ASSERT_TRUE(shown_before_its_key_frame);

  // Milliseconds after the first key frame is shown, and the key frames 0 to 3 that each mode gives.
  const struct {
    int time_ms;
    int before, next, nearest;
  } cases[] = {{0, 0, 0, 0},    {50, 0, 0, 0},   {950, 0, 1, 1},  {1000, 1, 1, 1},
               {1050, 1, 1, 1}, {1950, 1, 2, 2}, {2000, 2, 2, 2}, {2050, 2, 2, 2},
               {2950, 2, 3, 3}, {3000, 3, 3, 3}, {3050, 3, 3, 3}};
  MediaFile media(path);
  for (const auto& [time_ms, before, next, nearest] : cases) {
    for (const auto& [options, key] :
         {std::pair{kBefore, before}, {KPIX_EXTRACT_NEXT, next}, {KPIX_EXTRACT_NEAREST, nearest}}) {
      SCOPED_TRACE(testing::Message() << time_ms << " ms, options " << options);
      // The first key frame need not be shown at 0, so the table's times are added to its time.
      const KeyFrame found = media.key_frame(keys[0].time + ms(time_ms), options);
      ASSERT_EQ(found.result, key == kNone ? KPIX_ERR_STATE : KPIX_OK);
      if (key == kNone) continue;
      EXPECT_EQ(found.landed, keys[key].time);
      EXPECT_TRUE(ends_with(found.data, packets[keys[key].packet]));
    }
  }
}

// A key frame each second, each shown for 100 ms: the one on show at the target is the next key frame.
TEST(Mp4Seek, TheNextKeyFrameIsTheOneOnShowAtTheTime) {
  for (const auto& [name, delay] : {std::pair{"mp4/plain.mp4", kpix_time{0}}, {"mp4/bframes.mp4", ms(200)}}) {
    MediaFile media(media_path(name));
    // Key frame 20 is on show from 2000 ms up to, but not including, 2100 ms. At 2099 it is still
    // the answer, at 2100 the next one is.
    for (const auto& [time_ms, landed_ms] : {std::pair(2050, 2000), {2099, 2000}, {2100, 3000}}) {
      const KeyFrame found = media.key_frame(ms(time_ms) + delay, KPIX_EXTRACT_NEXT);
      EXPECT_EQ(std::pair(found.result, found.landed), std::pair(int{KPIX_OK}, ms(landed_ms) + delay))
          << name << " " << time_ms;
    }
  }
}

TEST(Mp4Seek, WithoutATableOfKeyFramesEveryFrameIsOne) {
  for (const char* name : {"mp4/intra.mp4", "mp4/intra_hevc.mp4", "mp4/one_frame.mp4"}) {
    const auto packets = packets_of(media_path(name));
    MediaFile media(media_path(name));
    for (const kpix_time time : {ms(50), ms(250), media.details.duration}) {
      // Frames last 100 ms, so 250 ms falls in frame 2. The limit covers the time at the very end
      // and the clip with a single frame.
      const size_t number = std::min<size_t>(time / ms(100), packets.size() - 1);
      EXPECT_TRUE(ends_with(media.key_frame(time).data, packets[number])) << name << " at " << time;
    }
  }
}

TEST(Mp4Seek, SteppingNeedsNeitherIndexNorDuration) {
  const std::string path = media_path("mp4/unindexed.mp4");
  const auto packets = packets_of(path);
  MediaFile media(path);
  for (const int number : {0, 10, 20, 30}) {
    EXPECT_TRUE(ends_with(media.key_frame(kStep).data, packets.at(number)));
  }
  EXPECT_EQ(media.key_frame(kStep).result, KPIX_ERR_STATE);
}

TEST(Mp4Seek, ThumbnailsShowTheKeyFrame) {
  for (const char* name : {"plain.mp4", "bframes.mp4", "mpeg4.mov", "tfra.mp4", "sidx.mp4", "piff.ismv"}) {
    // The duration is needed by the fragmented clips, and the others go through the same step.
    const Data content = with_duration(read_file(media_path(std::string("mp4/") + name)), 4000);
    for (const Source source : kAllSources) {
      SCOPED_TRACE(testing::Message() << name << ", source " << static_cast<int>(source));
      MediaFile media(content, source);
      for (const int number : {0, 10, 20, 30}) EXPECT_EQ(frame_number(media.extract(kStep).picture), number);
      EXPECT_EQ(media.extract(kStep).result, KPIX_ERR_STATE);
      // The times are asked for after stepping has run off the end, which must not affect them.
      // 1800 ms is 800 from frame 10 and 200 from frame 20, so the nearest is 20.
      for (const auto& [options, number] :
           {std::pair{kBefore, 10}, {KPIX_EXTRACT_NEXT, 20}, {KPIX_EXTRACT_NEAREST, 20}}) {
        const Thumbnail thumbnail = media.extract(ms(1800), options);
        ASSERT_EQ(thumbnail.result, KPIX_OK);
        EXPECT_EQ(frame_number(thumbnail.picture), number);
      }
    }
  }
}

TEST(Mp4Seek, ACutFileGivesTheFramesThatItStillHas) {
  const std::string path = media_path("mp4/plain.mp4");
  const Data whole = read_file(path), packet = packets_of(path).at(20);
  // The search leaves out the packet's first four bytes, because packets_of() put a start code
  // there that the file does not have. The cut is two bytes behind them, so frame 20 begins but
  // cannot be read to its end, and frame 30 is missing altogether.
  MediaFile media(
      Data(whole.begin(), std::search(whole.begin(), whole.end(), packet.begin() + 4, packet.end()) + 2));
  EXPECT_EQ(media.key_frame(ms(1000)).result, KPIX_OK);
  EXPECT_EQ(media.key_frame(ms(2000)).result, KPIX_ERR_READ);
  EXPECT_EQ(media.key_frame(ms(3000)).result, KPIX_ERR_STATE);
}

TEST(Mp4Seek, AFailedReadOrAllocationNeverGivesAnotherFrame) {
  for (const char* name : {"mp4/bframes.mp4", "mp4/tfra.mp4", "mp4/segments.mp4"}) {
    SCOPED_TRACE(name);
    const Data packet = packets_of(media_path(name)).at(20);
    MemoryFile file(with_duration(read_file(media_path(name)), 4000));
    // An attempt may fail in any way it likes. Only one that reports success is checked, and it
    // must have frame 20, the key frame before 2500 ms. kpix_close() is also reached with a null
    // handle, after an open that failed.
    const auto attempt = [&] {
      kpix_details details;
      kpix_handle* handle = kpix_open_mfal(&file.ops, &details, nullptr);
      const kpix_request request = {.time = ms(2500)};
      kpix_frame frame = {};
      kpix_time landed = 0;
      if (handle && kpix_mp4_extract(handle, &request, &frame, &landed) == KPIX_OK) {
        EXPECT_TRUE(ends_with(bytes_of(frame.data, frame.size), packet));
        kpix_mp4_release(handle, &frame);
      }
      kpix_close(handle);
    };
    // More than 5 failures show that the loop really got into the demuxer's allocations.
    EXPECT_GT(fail_each_allocation([&](const FailingAllocation&) { attempt(); }), 5);
    // Each pass makes a later read fail and counts from 0 again. The loop ends with the first pass
    // that makes too few reads to reach the failing one.
    do {
      file.reads = 0;
      ++file.failing_read;
      attempt();
    } while (file.reads > file.failing_read);
  }
}

}  // namespace
}  // namespace kpix::test
