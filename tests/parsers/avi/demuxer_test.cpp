// The demuxer's own interface, on files built by hand.
#include <cmath>
#include <numeric>
#include <random>

#include "parsers/avi/kavid_tools.h"
#include "tests/parsers/avi/builder.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

// Key frames stand at 0, 1, 2, 3 and 4 key distances; kLastKey is the last of them.
constexpr kpix_time kFrame = ms(100), kKeyDistance = kKeyInterval * kFrame, kLastKey = 4 * kKeyDistance;
// No frame in these files has a negative time, so one value can mark both a failed seek and a
// failed read.
constexpr kpix_time kFailed = -1;

// Opens a demuxer on bytes in memory together with its stream 0, and keeps the code of the latest
// seek or read in error. A refused file leaves demuxer null, which HeadersAreAcceptedOrRefused
// takes as its cue to look at error.
struct Avi {
  Avi(Data content, int index_mode) : file(std::move(content)) {
    demuxer = kavid_create(&file.ops, &index_mode, &info, &error);
    stream = kavids_open(demuxer, 0, nullptr);
  }
  ~Avi() { kavid_delete(demuxer); }

  // Without a target the demuxer gets a null pointer and goes by the current frame. landed starts
  // as kFailed, so a seek that fails without writing it returns kFailed.
  kpix_time seek(std::optional<kpix_time> target, int mode) {
    kpix_time landed = kFailed;
    error = kavids_seek(stream, target ? &*target : nullptr, &landed, mode);
    return landed;
  }

  using Frame = std::pair<kpix_time, Data>;
  // The data is cut to the size the demuxer reports. An empty chunk thus gives a real time and no
  // bytes, while a failure gives kFailed and no bytes, so the two can be told apart.
  Frame read(int room = 64) {
    Data buffer(room);
    int size = 0;
    kpix_time start = 0;
    error = kavids_get_frm(stream, buffer.data(), room, &size, &start, nullptr);
    return error == 0 ? Frame(start, Data(buffer.data(), buffer.data() + size)) : Frame(kFailed, {});
  }

  // The demuxer reads through file.ops, so file must outlive it. The destructor's body deletes the
  // demuxer before any member is destroyed.
  MemoryFile file;
  kavid_info info = {};
  int error = 0;
  kavid_handle* demuxer;
  kavids_handle* stream;
};

// The number of the frame follows from its time, 300 ms giving frame 3, so one comparison checks
// both the time and the payload.
Avi::Frame video_at(kpix_time time) { return {time, video_frame(static_cast<int>(time / kFrame))}; }
Avi::Frame audio_at(kpix_time time) { return {time, audio_frame(static_cast<int>(time / kFrame))}; }

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
const Layout kIndexed[] = {{"relative"},
                           {"absolute", Layout::kAbsolute},
                           {.name = "rec", .rec_lists = true},
                           {.name = "junk", .junk = true},
                           {.name = "drm", .index = Layout::kAbsolute, .drm = true},
                           {"opendml", Layout::kOpenDml},
                           {.name = "opendml_rec", .index = Layout::kOpenDml, .rec_lists = true}};

class AviIndex : public testing::TestWithParam<std::tuple<Layout, int>> {
 protected:
  // Members are initialised in the order they are declared, so layout must stay ahead of the two
  // flags and of avi, which read it.
  const Layout layout = std::get<0>(GetParam());
  // A protected file is expected to behave as with a full index even when only seeking was asked
  // for, so this flag can differ from the mode in the parameter.
  const bool full = std::get<1>(GetParam()) == KAVID_INDEX_FULL || layout.drm;
  const bool opendml = layout.index == Layout::kOpenDml;
  Avi avi{build(layout), std::get<1>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(, AviIndex,
                         testing::Combine(testing::ValuesIn(kIndexed),
                                          testing::Values<int>(KAVID_INDEX_FULL, KAVID_INDEX_SEEK_ONLY)),
                         [](const auto& row) {
                           return std::get<0>(row.param).name + std::to_string(std::get<1>(row.param));
                         });

TEST_P(AviIndex, EveryChunkIsReadWithItsTime) {
  kavid_vid_info video;
  ASSERT_EQ(kavids_get_info_vid(avi.stream, &video), 0);
  EXPECT_EQ(video.frame_count, kFrames);
  EXPECT_EQ(avi.info.duration, kFrames * kFrame);
  EXPECT_EQ(avi.info.seekable, KAVID_SEEKABLE_BY_INDEX);
  for (int n = 0; n < kFrames; ++n) {
    // A buffer one byte too small is refused, and that frame is then gone: the next turn of the
    // loop expects frame 6, not frame 5 again.
    if (n == 5) {
      avi.read(static_cast<int>(video_frame(n).size()) - 1);
      EXPECT_EQ(avi.error, KAVID_ERR_BUFFER);
    } else {
      EXPECT_EQ(avi.read(), video_at(n * kFrame));
    }
  }
  avi.read();
  EXPECT_EQ(avi.error, KPIX_PARSER_END);
  // Video has been read to its end by now, yet sound must still start from its own first chunk.
  avi.stream = kavids_open(avi.demuxer, 1, nullptr);
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(avi.read(), audio_at(n * kFrame));
}

TEST_P(AviIndex, EverySeekModeLandsRightInAnyOrder) {
  std::vector<kpix_time> targets;
  // Half-frame steps put targets on frames and between them, from one frame before the start up to
  // the end of the last frame.
  for (kpix_time target = -kFrame; target <= kFrames * kFrame; target += kFrame / 2) {
    targets.push_back(target);
  }
  // The generator has its default seed, so a failure comes back on the next run. Mixed targets
  // make the seeks go both forwards and backwards.
  std::shuffle(targets.begin(), targets.end(), std::minstd_rand());
  targets.insert(targets.begin(), 2 * kKeyDistance);
  for (const kpix_time target : targets) {
    // Rounds down to a key: 2.5 key distances give 2. A negative target ends at 0, and the upper
    // bound keeps late targets from naming a key that does not exist.
    const kpix_time before = std::clamp<kpix_time>(target / kKeyDistance * kKeyDistance, 0, kLastKey);
    const kpix_time later = before == kLastKey ? kFailed : before + kKeyDistance;
    // For a target exactly on a key, a full index gives the following key and a seek-only one
    // gives that key itself. At one key distance that means 2 against 1. A negative target gives
    // the key at 0 in both.
    const kpix_time next = target < 0 || (target == before && !full) ? before : later;
    // A tie goes to the later key: half a key distance lands on 1, not 0. Past the last key there
    // is no later one, so the last is nearest.
    const kpix_time nearest = later != kFailed && later - target <= target - before ? later : before;
    for (const auto& [mode, expected] :
         {std::pair(KPIX_SEEK_AT_OR_BEFORE, before), {KPIX_SEEK_NEXT, next}, {KPIX_SEEK_NEAREST, nearest}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " at " << target);
      ASSERT_EQ(avi.seek(target, mode), expected);
      // Reading on proves that the stream really moved, and leaves it at a new place for the next
      // seek to start from.
      for (int n = 0; n < 5 && expected != kFailed; ++n) {
        ASSERT_EQ(avi.read(), video_at(expected + n * kFrame));
      }
    }
  }
  // Half a frame past the end, a seek-only index of the older kind fails, while the others still
  // give the last key.
  EXPECT_EQ(avi.seek(kFrames * kFrame + kFrame / 2, KPIX_SEEK_AT_OR_BEFORE),
            full || opendml ? kLastKey : kFailed);
}

TEST_P(AviIndex, SeeksWithoutATargetGoByTheCurrentFrame) {
  // The read steps past the key just found. The first seek starts at frame 0, which is a key
  // itself, and must still go on to the next one.
  for (kpix_time key = kKeyDistance; key <= kLastKey; key += kKeyDistance) {
    EXPECT_EQ(avi.seek({}, KPIX_SEEK_NEXT), key);
    EXPECT_EQ(avi.read(), video_at(key));
  }
  EXPECT_EQ(avi.seek({}, KPIX_SEEK_NEXT), kFailed);
  // The stream stands one frame after the last key, so the first step back gives that key. With no
  // reads in between, each further step gives the key before. OpenDML has no step back, so the
  // loop is skipped for it.
  for (kpix_time key = kLastKey; key >= 0 && !opendml; key -= kKeyDistance) {
    EXPECT_EQ(avi.seek({}, KPIX_SEEK_PREVIOUS), key);
  }
  avi.seek({}, KPIX_SEEK_PREVIOUS);
  EXPECT_EQ(avi.error, opendml ? KAVID_ERR_UNSUPPORTED : KAVID_ERR_STATE);
  // Nearest has no meaning without a target, which makes it an error of the caller, not of the
  // stream's state.
  avi.seek({}, KPIX_SEEK_NEAREST);
  EXPECT_EQ(avi.error, KAVID_ERR_ARGUMENT);
}

TEST_P(AviIndex, SoundIsSoughtByChunkOrBySecond) {
  avi.stream = kavids_open(avi.demuxer, 1, nullptr);
  // OpenDML finds the 100 ms chunk that holds 2750 ms, which starts at 2700. The other layouts go
  // back to the whole second.
  const kpix_time expected = opendml ? ms(2700) : ms(2000);
  EXPECT_EQ(avi.seek(ms(2750), KPIX_SEEK_AT_OR_BEFORE), expected);
  EXPECT_EQ(avi.read(), audio_at(expected));
  // Here both ways agree, as 2000 ms is the next chunk after 1950 as well as the next whole
  // second.
  EXPECT_EQ(avi.seek(ms(1950), KPIX_SEEK_NEXT), ms(2000));
  EXPECT_EQ(avi.read(), audio_at(ms(2000)));
}

TEST_P(AviIndex, TheKeyTableLeavesTheStreamWhereItIs) {
  avi.read();
  kpix_idx_entry rows[5];
  int size = 0, count = 0;
  // One byte short is refused, but size must still come back with what is needed, because the next
  // call passes it on.
  EXPECT_EQ(kavids_get_idx_table(avi.stream, rows, sizeof rows - 1, &size, &count), KAVID_ERR_BUFFER);
  ASSERT_EQ(kavids_get_idx_table(avi.stream, rows, size, &size, &count), 0);
  ASSERT_EQ(count, 5);
  // The older index counts the chunks of all streams together, OpenDML only those of its own. With
  // two chunks to a frame and video the second, the key at frame 0 has the number 1; a protected
  // file's third stream makes it 2.
  const int chunks_per_frame = opendml ? 1 : 2 + layout.drm;
  for (int n = 0; n < count; ++n) {
    EXPECT_EQ(rows[n].time, n * kKeyDistance);
    EXPECT_EQ(rows[n].frame, (n * kKeyInterval + 1) * chunks_per_frame - 1);
  }
  EXPECT_EQ(avi.read(), video_at(kFrame));
  kpix_time interval = 0;
  // The average is refused while the stream is open. After the close, avi.stream must not be used
  // again.
  EXPECT_EQ(kavid_get_keyfrm_avg_interval(avi.demuxer, 0, &interval), KAVID_ERR_STATE);
  kavids_close(avi.stream);
  EXPECT_EQ(kavid_get_keyfrm_avg_interval(avi.demuxer, 0, &interval), 0);
  EXPECT_EQ(interval, kKeyDistance);
}

TEST_P(AviIndex, AFailedAllocationGivesNoWrongFrame) {
  const Data content = build(layout);
  // Any step may report a failure, and then the attempt ends. Only a frame handed out as good is
  // checked, by its last byte, which holds its number. The content is built outside, so its own
  // allocations are not among those that fail.
  fail_each_allocation([&](const FailingAllocation&) {
    Avi attempt(content, std::get<1>(GetParam()));
    if (attempt.seek(ms(2500), KPIX_SEEK_NEAREST) == kFailed) return;
    // A buffer on the stack is used because read() would allocate one itself.
    uint8_t frame[16];
    int size = 0;
    kpix_time start = 0;
    if (kavids_get_frm(attempt.stream, frame, sizeof frame, &size, &start, nullptr) != 0) return;
    EXPECT_EQ(frame[size - 1], start / kFrame);
  });
}

// ffmpeg's files: MP3 with an empty video chunk, sound timed by bytes, and H.264. A frame is known by its
// size.
TEST(Avi, EverySeekModeLandsRightInFfmpegsFiles) {
  for (const std::string name : {"mp3", "pcm", "h264"}) {
    const std::string path = media_path("avi/" + name + ".avi");
    const auto fields = ffprobe(path, "-select_streams v:0 -show_entries packet=dts_time,size,flags");
    std::vector<std::pair<kpix_time, size_t>> keys;
    kpix_time last = 0;
    for (size_t i = 0; i + 2 < fields.size(); i += 3) {
      last = std::llround(std::stod(fields[i]) * KPIX_TIME_PER_SECOND);
      if (fields[i + 2][0] == 'K') keys.emplace_back(last, std::stoul(fields[i + 1]));
    }
    ASSERT_EQ(keys.size(), 6u) << name;
    std::vector<kpix_time> targets = {-ms(40), 0, last};
    for (const auto& [key, size] : keys) {
      // One unit before, on and after a key are the places where the three modes change their
      // answers.
      targets.insert(targets.end(), {key - 1, key, key + 1, key + ms(500)});
    }
    std::shuffle(targets.begin(), targets.end(), std::minstd_rand());
    for (const int index_mode : {KAVID_INDEX_FULL, KAVID_INDEX_SEEK_ONLY}) {
      Avi avi(read_file(path), index_mode);
      for (const kpix_time target : targets) {
        // after is the first key strictly later than the target, so a target on the third key
        // gives the fourth as after and the third as before. Ahead of the first key both are the
        // first.
        const auto after = std::ranges::upper_bound(keys, target, {}, &std::pair<kpix_time, size_t>::first);
        const auto before = after == keys.begin() ? after : after - 1;
        const auto next =
            target < 0 || (target == before->first && index_mode != KAVID_INDEX_FULL) ? before : after;
        const auto nearest =
            after != keys.end() && after->first - target <= target - before->first ? after : before;
        for (const auto& [mode, key] : {std::pair(KPIX_SEEK_AT_OR_BEFORE, before),
                                        {KPIX_SEEK_NEXT, next},
                                        {KPIX_SEEK_NEAREST, nearest}}) {
          SCOPED_TRACE(testing::Message()
                       << name << " index mode " << index_mode << ", mode " << mode << " at " << target);
          // Only the next mode can get here, when no key follows the target.
          if (key == keys.end()) {
            EXPECT_EQ(avi.seek(target, mode), kFailed);
            continue;
          }
          ASSERT_EQ(avi.seek(target, mode), key->first);
          const auto [start, frame] = avi.read(1 << 16);
          EXPECT_EQ(std::pair(start, frame.size()), *key);
        }
      }
    }
  }
}

TEST(Avi, WithoutAnIndexOnlyWhatWasPassedCanBeSought) {
  // A missing index and an index that the caller declines must behave alike.
  for (const auto& [index, mode] : {std::pair(Layout::kNone, KAVID_INDEX_SEEK_ONLY),
                                    {Layout::kNone, KAVID_INDEX_FULL},
                                    {Layout::kRelative, KAVID_INDEX_NONE}}) {
    Avi avi(build({.index = index}), mode);
    EXPECT_EQ(avi.info.seekable, KAVID_SEEKABLE_BY_SCAN);
    // Nothing has been passed yet, so there is no key to go back to. The steps below depend on
    // their order, as each adds to what has been passed.
    EXPECT_EQ(avi.seek(ms(1000), KPIX_SEEK_AT_OR_BEFORE), kFailed);
    EXPECT_EQ(avi.seek(ms(1700), KPIX_SEEK_NEXT), 3 * kKeyDistance);
    EXPECT_EQ(avi.read(), video_at(3 * kKeyDistance));
    // The key at two distances is closer to 1500 ms, but without an index the earlier one is
    // expected.
    EXPECT_EQ(avi.seek(ms(1500), KPIX_SEEK_NEAREST), kKeyDistance);
    EXPECT_EQ(avi.read(), video_at(kKeyDistance));
    EXPECT_EQ(avi.seek({}, KPIX_SEEK_NEXT), 2 * kKeyDistance);
    // The search fails, but it runs through the whole file, and that is why the last key can be
    // found afterwards.
    EXPECT_EQ(avi.seek(kLastKey + 1, KPIX_SEEK_NEXT), kFailed);
    EXPECT_EQ(avi.error, KAVID_ERR_UNSUPPORTED);
    EXPECT_EQ(avi.seek(kLastKey + 1, KPIX_SEEK_AT_OR_BEFORE), kLastKey);
  }
}

// A file with a super index that names one standard index a thousand times. That follows an empty chunk,
// whose payload has the offset 8.
Data with_repeated_part(const Data& entries) {
  constexpr int kParts = 1000;
  const auto header = [](size_t offset) {
    Data index = le(4, 4) + le(4, kParts) + Data(16);
    for (int n = 0; n < kParts; ++n) index = std::move(index) + le(8, offset) + le(4, 0) + le(4, 1);
    return main_header(1) + video_stream(chunk("indx", index));
  };
  // The header is built once with offset 0 just to measure it. Offsets have a fixed width, so the
  // real one has the same size. The 12 bytes are the head of the movi list.
  const size_t movi = riff(header(0)).size() + 12;
  // Entries count from the first chunk in movi. That chunk is empty and takes 8 bytes, so this
  // index starts at movi + 8, the offset given to header().
  const Data part =
      hex("02 00 00 01") + le(4, entries.size() / 8) + Data(4) + le(8, movi) + Data(4) + entries;
  return riff(header(movi + 8) + list("movi", chunk("00dc", {}) + chunk("ix00", part)));
}

TEST(Avi, OpenDmlIndexesThatOverlapAreNotReadOverAndOver) {
  // Each entry points about 2 GB into a small file, and its size has the top bit set, which in
  // OpenDML means that it is no key frame.
  const Data nowhere(8 * 5000, 0x80);
  Avi sought(with_repeated_part(nowhere), KAVID_INDEX_SEEK_ONLY);
  ASSERT_EQ(sought.info.seekable, KAVID_SEEKABLE_BY_INDEX);
  EXPECT_EQ(sought.seek(1000 * kFrame, KPIX_SEEK_AT_OR_BEFORE), kFailed);
  // Reading the 40000 bytes of entries a thousand times would take 40 MB, far above this bound.
  EXPECT_LT(sought.file.bytes_read, 4 * std::ssize(sought.file.data));

  Avi read(with_repeated_part(nowhere + le(4, 8) + le(4, 0)), KAVID_INDEX_FULL);
  // Time 0 shows that the 5000 entries pointing nowhere are not counted as frames. The failure
  // after it shows that the one real entry is taken once, not a thousand times.
  EXPECT_EQ(read.read().first, 0);
  EXPECT_EQ(read.read().first, kFailed);
}

TEST(Avi, AFailedSeekSaysWhyInTheLog) {
  // Both demuxers are opened before the capture starts, so the log holds nothing but the two
  // seeks.
  Avi plain(build({}), KAVID_INDEX_SEEK_ONLY);
  Avi keyless(with_repeated_part(Data(8)), KAVID_INDEX_SEEK_ONLY);
  testing::internal::CaptureStderr();
  EXPECT_EQ(plain.seek(ms(5000), KPIX_SEEK_AT_OR_BEFORE), kFailed);
  EXPECT_EQ(keyless.seek(kFrame, KPIX_SEEK_AT_OR_BEFORE), kFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "E/kavid_idx1seekonly: seek over end of stream\n"
            "E/kavid_idx1seekonly: idx1_seek() failed\n"
            "W/kavid_odmlseekonly: no keyframe found in video stream!\n"
            "E/kavid_odmlseekonly: seeking failed\n");
}

TEST(Avi, TheScanPassesDamageAndEmptySound) {
  // The seven stray bytes put the following chunks at odd places, the chunk inside JUNK must not
  // be taken for sound, and the last one states 9 bytes that the file does not have.
  const Data movi = chunk("00wb", audio_frame(0)) + text("damage!") + chunk("00wb", {}) +
                    chunk("JUNK", chunk("00wb", Data(4))) + chunk("00wb", audio_frame(1)) + text("00wb") +
                    le(4, 9);
  Avi avi(riff(main_header(0) + audio_stream() + list("movi", movi)), KAVID_INDEX_NONE);
  EXPECT_EQ(avi.read(), audio_at(0));
  // An empty chunk does not move the time on, so the chunk after it has the same 100 ms.
  EXPECT_EQ(avi.read(), Avi::Frame(kFrame, {}));
  EXPECT_EQ(avi.read(), audio_at(kFrame));
  avi.read();
  EXPECT_EQ(avi.error, KPIX_PARSER_END);
}

TEST(Avi, AProtectedFileGetsAStreamForItsKeys) {
  const Data content = build({.drm = true});
  Avi avi(content, KAVID_INDEX_SEEK_ONLY);
  kavid_drm_info drm;
  ASSERT_EQ(kavid_get_info_drm(avi.demuxer, 2, &drm), 0);
  EXPECT_EQ(drm.drm_kind, KPIX_CODEC_DRM_DIVX);
  char keys[5] = {};
  int length = 0;
  kavid_get_strd(avi.demuxer, keys, &length);
  EXPECT_STREQ(keys, "keys");
  avi.stream = kavids_open(avi.demuxer, 2, nullptr);
  EXPECT_EQ(avi.seek(ms(1700), KPIX_SEEK_AT_OR_BEFORE), 2 * kKeyDistance);
  // The key for a frame is ten bytes that repeat the frame's number.
  EXPECT_EQ(avi.read().second, Data(10, 2 * kKeyInterval));
  EXPECT_EQ(MediaFile(content).details.protection, KPIX_PROTECTION_DIVX);
}

TEST(Avi, HeadersAreAcceptedOrRefused) {
  const auto times = [](int count, const Data& part) {
    const std::vector<Data> parts(count, part);
    return std::accumulate(parts.begin(), parts.end(), Data(), [](Data a, const Data& b) { return a + b; });
  };
  // The rows come in pairs around a limit where there is one: ten empty chunk headers (80 bytes)
  // pass and eleven do not. Of 34 streams 32 are kept, without an error.
  const Data movi = list("movi", chunk("00dc", video_frame(0)));
  const struct {
    const char* name;
    Data chunks;
    int streams_or_error;
  } rows[] = {
      {"no movi", video_stream(), KAVID_ERR_FORMAT},
      {"no stream", movi, KAVID_ERR_STATE},
      {"short strh", chunk("strh", Data(48)) + movi, KAVID_ERR_FORMAT},
      {"strf first", chunk("strf", Data(40)) + movi, KAVID_ERR_FORMAT},
      {"sound without strf", stream_header("auds", 1, 1, 1) + movi, KAVID_ERR_STATE},
      {"two protected", times(2, video_stream(chunk("strd", Data(2)))) + movi, KAVID_ERR_UNSUPPORTED},
      {"ten zero headers", video_stream() + Data(80) + movi, 1},
      {"eleven", video_stream() + Data(88) + movi, KAVID_ERR_FORMAT},
      {"too many", times(17, audio_stream()) + times(17, video_stream()) + movi, 32},
  };
  for (const auto& row : rows) {
    const Avi avi(riff(main_header(1) + row.chunks), KAVID_INDEX_SEEK_ONLY);
    EXPECT_EQ(avi.demuxer ? avi.info.stream_count : avi.error, row.streams_or_error) << row.name;
  }
}

TEST(Avi, TextsEndInZeroAndShortFormatsHaveNoCodecData) {
  // IGNR states 99 bytes but has 4, and its tag must come out empty instead of holding the part
  // that is there.
  const Data tags = list("INFO", chunk("ISBJ", text("odd")) + chunk("INAM", text("name")) +
                                     chunk("IART", text("me")) + text("IGNR") + le(4, 99) + text("cut "));
  const Data content = riff(main_header(1) + audio_stream(chunk("strn", text("left"))) + tags +
                            list("movi", chunk("00wb", Data(2))));
  MediaFile file(content);
  ASSERT_EQ(file.error, KPIX_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(file.details.tags->text[KPIX_TAG_TITLE].data), "odd");
  EXPECT_EQ(file.tag(KPIX_TAG_ARTIST), "me");
  EXPECT_EQ(file.tag(KPIX_TAG_GENRE), "");
  EXPECT_STREQ(reinterpret_cast<char*>(file.details.aud[0].name.data), "left");
  EXPECT_EQ(file.details.aud[0].bits_per_sample, 16);
  // Starting from -1 shows that the 0 was written by the call. The temporary Avi lives until the
  // whole expression ends, so its stream is still open during the call.
  int length = -1;
  EXPECT_EQ(kavids_get_format(Avi(content, KAVID_INDEX_FULL).stream, nullptr, &length), 0);
  EXPECT_EQ(length, 0);
}

TEST(Avi, FramesGetThePrefixOfTheirCodec) {
  const auto first_frame = [](std::string_view fourcc, const Data& config, int empty_frames = 0) {
    Data movi;
    for (int n = 0; n < empty_frames; ++n) movi = movi + chunk("00dc", {});
    return MediaFile(riff(main_header(1) + video_stream({}, fourcc, config) +
                          list("movi", movi + chunk("00dc", text("frame")))))
        .key_frame();
  };
  // Seven empty chunks ahead of the first frame are passed over, eight are too many.
  EXPECT_EQ(first_frame("XVID", text("cfg!"), 7).data, text("frame"));
  EXPECT_EQ(first_frame("XVID", {}, 8).result, KPIX_ERR_STATE);
  // Four bytes of the codec data are put in front, so "config" is cut to "conf" and "co" is too
  // short. The frame's length follows, big-endian.
  EXPECT_EQ(first_frame("WMV2", text("config")).data,
            hex("0020 0010") + text("conf") + be(4, 5) + text("frame"));
  EXPECT_EQ(first_frame("WMV2", text("co")).result, KPIX_ERR_FAIL);
  EXPECT_EQ(first_frame("WMV3", text("conf")).data.size(), 36u + 8 + 5);
  // The first byte of the codec data is dropped, and a frame start code goes between the rest and
  // the frame.
  EXPECT_EQ(first_frame("WVC1", hex("25 0000010F 01")).data, hex("0000010F 01 0000010D") + text("frame"));
}

TEST(AviTools, DumpsHaveTheirStatedSize) {
  Avi avi(build({.index = Layout::kOpenDml}), KAVID_INDEX_FULL);
  int size = 0;
  Data bytes(792 + 2 * 16);
  // The refused call must still write the size, since the next call relies on it.
  EXPECT_EQ(kavid_dump(avi.demuxer, bytes.data(), &size, static_cast<int>(bytes.size()) - 1),
            KAVID_ERR_BUFFER);
  ASSERT_EQ(std::size_t(size), bytes.size());
  EXPECT_EQ(kavid_dump(avi.demuxer, bytes.data(), &size, size), 0);
  EXPECT_EQ(Data(&bytes[4 + 272], &bytes[4 + 284]), le(8, kFrames * kFrame) + le(4, KAVID_SEEKABLE_BY_INDEX));
}

TEST(AviTools, ACallersOwnStrategyMovesTheCallersFile) {
  for (const auto& [index, construct] : {std::pair(Layout::kAbsolute, &kavid_idx1_ctor),
                                         {Layout::kRelative, &kavid_idx1seekonly_ctor},
                                         {Layout::kOpenDml, &kavid_odml_ctor},
                                         {Layout::kOpenDml, &kavid_odmlseekonly_ctor}}) {
    Avi avi(build({.index = index}), KAVID_INDEX_SEEK_ONLY);
    const kcmn_fal_ops* ops = &avi.file.ops;
    // The strategy gets a handle of its own, so the frame read below can only be right if it moved
    // this handle and not the demuxer's.
    void* file = ops->open(ops, KCMN_FAL_READ);
    kavid_indx indx;
    ASSERT_EQ(construct(&indx, avi.stream), 0);
    const kpix_time target = ms(900);
    kpix_time landed = 0;
    kavid_chunk header;
    EXPECT_EQ(indx.keyfrm_next(&indx, ops, file, nullptr, nullptr, nullptr, &target, &landed), 0);
    // next() leaves the file at the payload, so a plain read of header.size bytes gives the frame.
    ASSERT_EQ(indx.next(&indx, ops, file, nullptr, nullptr, &header), 0);
    Data frame(header.size);
    ops->read(file, frame.data(), static_cast<int>(frame.size()));
    EXPECT_EQ(Avi::Frame(landed, frame), video_at(2 * kKeyDistance));
    indx.dtor(&indx, ops);
    ops->close(file);
  }
}

TEST(AviTools, AnotherFilesHeaderReplacesWhatTheDemuxerKnows) {
  Avi avi(build({}), KAVID_INDEX_FULL);
  // The same file with an empty movi, so its length is the place where the first chunk of the
  // other one starts. JUNK takes 8 + 2 bytes there, hence the 10 below.
  const Data head = riff(main_header(1) + audio_stream() + list("movi", {}));
  MemoryFile other(
      riff(main_header(1) + audio_stream() + list("movi", chunk("JUNK", Data(2)) + chunk("00wb", Data(4)))));
  void* file = other.ops.open(&other.ops, KCMN_FAL_READ);
  ASSERT_EQ(kavid_header_parse(avi.demuxer, file), 0);
  kavid_get_info(avi.demuxer, &avi.info);
  EXPECT_EQ(std::pair(avi.info.stream_count, avi.info.audio_count), std::pair(1, 1));

  int64_t position = std::ssize(head);
  other.ops.setpos(file, &position);
  kavid_chunk first = {};
  EXPECT_EQ(kavid_first_frame_fpos(&other.ops, file, &position, nullptr, &first), 0);
  EXPECT_EQ(position, std::ssize(head) + 10);
  EXPECT_EQ(first.size, 4u);
  other.ops.close(file);
}

TEST(AviTools, TheWalkHandsTheFileToItsHandlers) {
  MemoryFile file(chunk("skip", Data(3)) +
                  list("nest", chunk("word", text("ab")) + chunk("word", text("cd"))));
  const kavid_chunk_handler table[] = {
      {0x64726F77 /* word */,
       [](const kcmn_fal_ops* ops, void* handle, void* words, const kavid_chunk*) {
         char word[3] = {};
         ops->read(handle, word, 2);
         *static_cast<std::string*>(words) += word;
         return 0;
       }},
      {0x7473656E /* nest */, [](const kcmn_fal_ops*, void*, void*, const kavid_chunk*) { return 0; }}};
  void* handle = file.ops.open(&file.ops, KCMN_FAL_READ);
  std::string words;
  // Passes over the unknown chunk, calls the handler for the list and stops inside it. What is
  // left is two words of 8 + 2 bytes, the 20 that can be read below.
  EXPECT_EQ(kavids_riff_parse_avix(&file.ops, handle, table, 2, &words), 0);
  EXPECT_EQ(kavi_check_file_read(&file.ops, handle, 20), 0);
  EXPECT_EQ(kavi_check_file_read(&file.ops, handle, 21), -1);
  // Goes on from the same place, so the checks have not moved the file. It returns 1 at the end,
  // and each word has been handled once.
  EXPECT_EQ(kavid_riff_parse(&file.ops, handle, table, 2, &words), 1);
  EXPECT_EQ(words, "abcd");
  file.ops.close(handle);
}

TEST(AviTools, RecordsAreReadAcrossBuffers) {
  constexpr int kCount = 5000;
  Data content;
  for (int n = 0; n < kCount; ++n) content = std::move(content) + le(8, n);
  MemoryFile file(content);
  void* handle = file.ops.open(&file.ops, KCMN_FAL_READ);
  kavid_rd reader;
  ASSERT_EQ(kavid_rd_init(&reader, &file.ops, 8, kCount, 0), 0);
  int64_t record = 0;
  // Steps over 4999 records with room for just one, so the next call must give the last record,
  // and the one after it must fail.
  EXPECT_EQ(kavid_rd_read(&reader, handle, &record, kCount - 1), 0);
  EXPECT_EQ(kavid_rd_read(&reader, handle, &record, 1), 0);
  EXPECT_EQ(record, kCount - 1);
  EXPECT_EQ(kavid_rd_read(&reader, handle, &record, 1), -1);
  kavid_rd_deinit(&reader);
  file.ops.close(handle);
}

}  // namespace
}  // namespace kpix::test
