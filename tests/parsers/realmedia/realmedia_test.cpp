/*
 * Checks the RealMedia parser on containers and plain RealAudio files built from big-endian
 * pieces. Helpers nest from payload to packet to DATA chunk, and another one writes the video
 * frame that the parser is expected to assemble from them. The Demuxer struct opens the container
 * and its first stream, reads frames until an error and checks that a seek's landing time is that
 * of the next frame. Other tests go through the general media interface, let allocations fail, or
 * compare corpus files with ffprobe.
 */
#include "parsers/realmedia/krmfd_tools.h"
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"
#include "tests/support/probe.hpp"

namespace kpix::test {
namespace {

using testing::ElementsAre;

constexpr int kKey = 2;
constexpr const char* kVideo = "video/x-pn-realvideo";
constexpr const char* kAudio = "audio/x-pn-realaudio";

Data chunk(const char* fourcc, const Data& body) {
  // The size counts the 10 bytes of fourcc, size and version as well.
  return text(fourcc) + be(4, 10 + body.size()) + be(2, 0) + body;
}
Data counted(int size, const Data& bytes) { return be(size, bytes.size()) + bytes; }

Data file_header(const char* mime_type, const Data& description) {
  // PROP says 9000 ms and the stream 13000, so a test can tell which of them is reported. The
  // index and data offsets in PROP stay 0, so the chunks have to be found without them.
  return chunk(".RMF", Data(8)) + chunk("PROP", Data(20) + be(4, 9000) + Data(16)) +
         chunk("MDPR", be(2, 7) + be(4, 0) + be(4, 48000) + Data(16) + be(4, 13000) +
                           counted(1, text("name")) + counted(1, text(mime_type)) + counted(4, description));
}

Data video_header() {
  return file_header(kVideo, be(4, 34) + text("VIDORV40") + be(2, 320) + be(2, 240) + Data(18));
}

Data packet(int time_ms, const Data& payload, int flags = 0, int stream = 7, int version = 0) {
  // The length covers the 12 bytes of header; version 1 has one byte more, which both the length
  // and the data allow for.
  return be(2, version) + be(2, 12 + version + payload.size()) + be(2, stream) + be(4, time_ms) +
         be(2, flags) + Data(version) + payload;
}

Data data_chunk(const Data& packets, uint32_t next = 0) {
  return chunk("DATA", be(4, 0) + be(4, next) + packets);
}

// The four kinds of part of a video payload.
Data slice(bool last, int count, int number, int frame_size, const char* bytes, bool broken_up = false) {
  // The top two bits tell the kind of part: 00 for a slice, 10 for the last slice, 01 for a whole
  // frame, 11 for one of several. The count takes seven bits and the number the seven below.
  // 0x4000 marks a size that fits 14 bits; the length behind it lacks that mark and takes four
  // bytes.
  return be(2, last << 15 | count << 7 | number) + be(2, broken_up << 15 | 0x4000 | frame_size) +
         be(4, text(bytes).size()) + be(1, 9) + text(bytes);
}
Data whole(const char* bytes, int sequence = 9) { return hex("40") + be(1, sequence) + text(bytes); }
Data one_of_several(const char* bytes, int time_ms) {
  return hex("C0") + be(2, 0x4000 | text(bytes).size()) + be(2, 0x4000 | time_ms) + be(1, 9) + text(bytes);
}

Data frame(int time_ms, int flags, std::vector<int> offsets, const char* bytes, int sequence = 9) {
  // The parser's output: a length that includes its own four bytes, time, sequence, flags, the
  // number of slices, where each slice starts, and the bytes. With one slice this makes 28 bytes
  // in front of the data.
  Data rest = be(4, time_ms) + be(2, sequence) + be(2, flags) + be(4, 0) + be(4, offsets.size());
  for (int offset : offsets) rest = rest + be(4, 1) + be(4, offset);
  rest = rest + text(bytes);
  return be(4, 4 + rest.size()) + rest;
}

// Key frames at 0, 4, 8 and 12 s, each with another frame a second later.
Data movie(bool indexed) {
  Data packets, rows;
  for (int time_ms = 0; time_ms <= 12000; time_ms += 4000) {
    // The row has to be made before its packet is appended: the size so far, behind the header and
    // the 18 bytes that open the DATA chunk, is where the key frame's packet starts.
    rows = rows + be(2, 0) + be(4, time_ms) + be(4, video_header().size() + 18 + packets.size()) + be(4, 0);
    packets = packets + packet(time_ms, whole("key"), kKey) + packet(time_ms + 1000, whole("other"));
  }
  return video_header() + data_chunk(packets) +
         (indexed ? chunk("INDX", be(4, 4) + be(2, 7) + be(4, 0) + rows) : Data());
}

// Blocks of `rows` packets, by default 600 bytes a second.
Data ra5(const char* fourcc, int rows, int frame_size, int unit, const Data& table = {},
         const Data& codec_data = {}, int bytes_per_minute = 36000) {
  // The rate is stored per minute: 36000 are 600 bytes or 4800 bits a second. The byte in front of
  // the table says whether there is one.
  return text(".ra\xFD") + be(2, 5) + be(2, 0) + text(".ra5") + Data(10) + be(2, 3) + Data(8) +
         be(4, bytes_per_minute) + Data(4) + be(2, rows) + be(2, frame_size) + be(2, unit) + Data(4) +
         be(2, 22050) + Data(6) + be(2, 16) + be(2, 2) + text("genr") + text(fourcc) + hex("01 00 00") +
         be(1, !table.empty()) + table + counted(4, codec_data);
}

struct Demuxer {
  explicit Demuxer(Data content) : file(std::move(content)) {
    // The stream is opened even if the container was refused, so opening and deleting have to cope
    // with what a failed create returns. The error starts at 1 to show that create sets it.
    container = krmfd_create(&file.ops, 0, &info, &error);
    stream = krmfds_open(container, 0, nullptr);
  }
  ~Demuxer() { krmfd_delete(container); }

  // Until the first result that is not 0, which is left in `error`.
  std::vector<Data> frames() {
    // The call without a buffer gives the size and leaves the frame, which the second call then
    // takes. If it used the frame up, half of them would be lost.
    std::vector<Data> all;
    kpix_time start = 0;
    for (int size = 0; (error = krmfds_get_frm(stream, nullptr, 0, &size, nullptr, nullptr)) == 0;) {
      EXPECT_EQ(krmfds_get_frm(stream, all.emplace_back(size).data(), size, &size, &start, nullptr), 0);
      times_ms.push_back(start / KPIX_TIME_PER_MS);
    }
    return all;
  }

  // The time landed on in ms, which must be the next frame's, or the error.
  int64_t seek(std::optional<kpix_time> target, int mode) {
    // No target means a step from the current position. A failure comes back in place of the
    // milliseconds. The look at the next frame's start does not use it up, so steps can follow one
    // another.
    kpix_time landed = -1, start = -1;
    if (const int result = krmfds_seek(stream, target ? &*target : nullptr, &landed, mode)) return result;
    int size = 0;
    krmfds_get_frm(stream, nullptr, 0, &size, &start, nullptr);
    EXPECT_EQ(start, landed);
    return landed / KPIX_TIME_PER_MS;
  }

  MemoryFile file;
  krmfd_info info;
  int error = 1;
  krmfd_handle* container;
  krmfds_handle* stream;
  std::vector<int64_t> times_ms;
};

TEST(RealMedia, DescribesWhatFfmpegWrites) {
  for (const Source source : kAllSources) {
    MediaFile media(media_path("realmedia/ac3.rm"), source);
    ASSERT_EQ(media.error, 0);
    const kpix_vid_desc& video = media.details.vid[0];
    const kpix_aud_desc& audio = media.details.aud[0];
    EXPECT_THAT((std::vector{video.codec_id, video.width, video.height, video.fps}),
                ElementsAre(113, 176, 144, 0));
    EXPECT_THAT((std::vector{audio.codec_id, audio.sample_rate, audio.channels}), ElementsAre(499, 44100, 2));
    EXPECT_THAT(
        (std::vector{media.tag(KPIX_TAG_TITLE), media.tag(KPIX_TAG_ARTIST), media.tag(KPIX_TAG_GENRE)}),
        ElementsAre("Harbour", "Ann", "Calm"));
    const Thumbnail thumbnail = media.extract(ms(600));
    EXPECT_EQ(std::pair(thumbnail.result, thumbnail.landed), std::pair(0, ms(0)));
  }
  EXPECT_EQ(Demuxer(read_file(media_path("realmedia/rv20.rm"))).frames().size(), 25u);
}

TEST(RealMedia, AcceptsOrRefusesAHeader) {
  const Data indexed = movie(true), header = video_header();
  // The walk over the chunks must not get stuck on a size of 0 or on a DATA chunk that points back
  // to byte 18. Behind the index the same junk does no harm. The offset that leads past junk is
  // the header plus 30: 18 bytes of DATA chunk and 12 of zeros.
  const struct {
    const char* name;
    Data file;
    int error;
  } cases[] = {
      {"empty", {}, -3},
      {"cut in a description", Data(header.begin(), header.end() - 1), -3},
      {"chunk of size 0", header + text("JUNK") + Data(8), -3},
      {"the same behind the index", indexed + text("JUNK") + Data(8), 0},
      {"data that points backwards", header + data_chunk({}, 18) + Data(4), 0},
      {"data that points past junk", header + data_chunk({}, header.size() + 30) + Data(12) + data_chunk({}),
       0},
      {"several video rates", file_header(kVideo, text("MLTI") + Data(40)), -3},
      {"several audio rates", file_header(kAudio, text("MLTI") + Data(40)), 0},
      {"long codec data", file_header(kAudio, ra5("cook", 2, 4, 2, {}, Data(300))), -3},
      {"many units in order", file_header(kAudio, ra5("cook", 1, 101, 1)), -3},
  };
  for (const auto& c : cases) EXPECT_EQ(Demuxer(c.file).error, c.error) << c.name;

  const Demuxer demuxer(indexed);
  EXPECT_EQ(demuxer.info.duration, ms(13000));
  EXPECT_EQ(demuxer.info.tags, nullptr);
  ASSERT_EQ(demuxer.info.region_count, 4);
  const kpix_file_region& index = demuxer.info.regions[3];
  EXPECT_EQ(index.kind, KRMFD_REGION_INDEX);
  EXPECT_EQ(index.offset + index.size, std::ssize(indexed));
  int error = 0;
  // The struct has already opened stream 0, and a second opening is refused.
  EXPECT_EQ(krmfds_open(demuxer.container, 0, &error), nullptr);
  EXPECT_EQ(error, -4);
}

TEST(RealMedia, ReadsAPlainRealAudioHeader) {
  const Data texts = counted(1, text("Song")) + Data(3);
  // Its length of 28 counts what follows the field: 14 bytes, 8 of texts, 2 and the fourcc.
  // Version 3 has no field for the sample rate here, so the 8000 expected below must be assumed,
  // while version 4 states it.
  const Data version_3 =
      text(".ra\xFD") + be(2, 3) + be(2, 28) + Data(14) + texts + hex("00 04") + text("lpcJ");
  const Data version_4 = text(".ra\xFD") + be(2, 4) + be(2, 0) + text(".ra4") + Data(36) + be(2, 8000) +
                         Data(2) + be(2, 16) + be(2, 1) + Data(6) + text("lpcJ") + Data(3) + texts;
  for (const Data& header : {version_3, version_4}) {
    const Demuxer demuxer(header + Data(20));
    krmfd_aud_info audio;
    ASSERT_EQ(krmfds_get_info_aud(demuxer.stream, &audio), 0);
    EXPECT_EQ(le(4, audio.fourcc), text("lpcJ"));
    EXPECT_EQ(audio.sample_rate, 8000);
    EXPECT_EQ(text_of(demuxer.info.tags->text[KPIX_TAG_TITLE]), "Song");
    EXPECT_EQ(demuxer.info.regions[1].offset, std::ssize(header));
    int size = -1;
    // The size starts at -1, so the 0 must come from the call.
    EXPECT_EQ(krmfds_get_frm(demuxer.stream, nullptr, 0, &size, nullptr, nullptr), 0);
    EXPECT_EQ(size, 0);
  }
}

TEST(RealMedia, GathersVideoFrames) {
  // The stray slice ends a frame whose first slice never came, and is dropped. Slices 1 and 2 of
  // the frame at 10 ms are kept across a packet of another stream and the end of the DATA chunk.
  const Data first = packet(5, slice(true, 2, 2, 9, "stray")) + packet(10, slice(false, 3, 1, 6, "a"), kKey) +
                     packet(10, text("another stream"), 0, 8) +
                     packet(10, slice(false, 3, 2, 6, "bb"), kKey, 7, 1);
  // Slice 3 completes that frame, and its packet goes on with two whole ones. Slices marked as
  // broken up count as one, so "fg" has a single offset. "hh" is called 1 of 3, but it fills the
  // frame size of 2 and is handed out. The sequence byte wraps from 255 to 0, and the output goes
  // on to 256.
  const Data second =
      packet(10, slice(true, 3, 3, 6, "ccc") + one_of_several("dd", 20) + one_of_several("e", 30)) +
      packet(40, slice(false, 2, 1, 2, "f", true)) + packet(40, slice(true, 2, 2, 2, "g", true)) +
      packet(50, slice(true, 3, 1, 2, "hh")) + packet(60, whole("i", 255)) + packet(70, whole("j", 0));
  Demuxer demuxer(video_header() + data_chunk(first, 1) + data_chunk(second));
  uint8_t small[8];
  int size = 0;
  // The frame needs 50 bytes. The failed read keeps it, as it is the first of the frames below.
  EXPECT_EQ(krmfds_get_frm(demuxer.stream, small, sizeof small, &size, nullptr, nullptr), -8);
  EXPECT_THAT(demuxer.frames(),
              ElementsAre(frame(10, kKey, {0, 1, 3}, "abbccc"), frame(20, 0, {0}, "dd"),
                          frame(30, 0, {0}, "e"), frame(40, 0, {0}, "fg"), frame(50, 0, {0}, "hh"),
                          frame(60, 0, {0}, "i", 255), frame(70, 0, {0}, "j", 256)));
  EXPECT_EQ(demuxer.error, KPIX_PARSER_END);
}

TEST(RealMedia, ReportsDamagedPackets) {
  const Data sound = packet(0, one_of_several("abc", 0));
  // In order: the file ends inside a packet; a packet states length 0; a part claims a byte more
  // than its packet has; a slice of 8 bytes belongs to a frame of 2; a whole frame is empty.
  const std::pair<Data, int> cases[] = {
      {Data(sound.begin(), sound.end() - 1), -4},
      {Data(12), -3},
      {packet(0, Data(sound.begin() + 12, sound.end() - 1)), -3},
      {packet(0, slice(false, 2, 1, 2, "too long")), -3},
      {packet(0, whole("")), -1},
  };
  for (const auto& [packets, error] : cases) {
    Demuxer demuxer(video_header() + data_chunk(packets));
    EXPECT_THAT(demuxer.frames(), testing::IsEmpty());
    EXPECT_EQ(demuxer.error, error);
  }
}

TEST(RealMedia, UndoesAudioInterleaving) {
  // Two packets of 6 bytes form one block. At 600 bytes a second each half lasts 10 ms, so the
  // second frame starts at 110 although both packets say 100.
  const Data block = packet(100, text("aabbcc")) + packet(100, text("ddeeff"));
  const auto frames_of = [&](const Data& description) {
    Demuxer demuxer(file_header(kAudio, description) + data_chunk(block));
    const std::vector<Data> frames = demuxer.frames();
    EXPECT_THAT(demuxer.times_ms, ElementsAre(100, 110));
    return frames;
  };
  // Below a byte a second the packets keep their times.
  Demuxer slow(file_header(kAudio, ra5("cook", 2, 6, 2, {}, {}, 59)) + data_chunk(block));
  EXPECT_EQ(slow.frames().size(), 2u);
  EXPECT_THAT(slow.times_ms, ElementsAre(100, 100));
  // Units of 2 bytes are taken column by column, one from each row in turn: aa, dd, bb, ee, cc,
  // ff.
  EXPECT_THAT(frames_of(ra5("cook", 2, 6, 2)), ElementsAre(text("aaddbb"), text("eeccff")));
  // Each table entry names the unit for its place. 5, 4, 3 and 2 give ff, ee, dd and cc; 0x0100 is
  // beyond the six units, so place 4 keeps its own unit ee, and 0 gives aa.
  EXPECT_THAT(frames_of(ra5("atrc", 2, 6, 2, hex("0005 0004 0003 0002 0100 0000"))),
              ElementsAre(text("ffeedd"), text("cceeaa")));
  EXPECT_THAT(frames_of(ra5("dnet", 2, 6, 0)), ElementsAre(text("aabbcc"), text("ddeeff")));

  // Units of one nibble, numbered modulo 16: the first four come from 63, 22, 44 and 90.
  Data packets;
  // The low nibble comes first, so a packet counts from 0 to 15 and nibble n of the block holds n
  // modulo 16. 63 and 22 give F and 6, stored as 6F; 44 and 90 give C and A, stored as AC.
  for (int i = 0; i < 6; ++i) packets = packets + packet(0, hex("10 32 54 76 98 BA DC FE"));
  const Data voice = Demuxer(file_header(kAudio, ra5("sipr", 6, 8, 0)) + data_chunk(packets)).frames().at(0);
  EXPECT_EQ(Data(voice.begin(), voice.begin() + 2), hex("6F AC"));
}

TEST(RealMedia, SplitsAacPackets) {
  // Three 16-bit lengths, 1, 2 and 1, stand before "abbc", and the three frames share their
  // packet's time. The second packet promises 2 bytes but has one, which ends the reading with an
  // error.
  Demuxer demuxer(
      file_header(kAudio, ra5("raac", 1, 0, 0, {}, hex("02 12 10"))) +
      data_chunk(packet(30, hex("0030 0001 0002 0001") + text("abbc")) + packet(40, hex("0010 0002 00"))));
  EXPECT_THAT(demuxer.frames(), ElementsAre(text("a"), text("bb"), text("c")));
  EXPECT_THAT(demuxer.times_ms, ElementsAre(30, 30, 30));
  EXPECT_EQ(demuxer.error, -2);
  krmfd_aud_info audio;
  ASSERT_EQ(krmfd_get_info_aud(demuxer.container, 0, &audio), 0);
  EXPECT_THAT((std::vector{audio.sample_rate, audio.channels, audio.bits_per_second, audio.flavor,
                           audio.codec_data_length}),
              ElementsAre(22050, 2, 4800, 3, 3));
}

TEST(RealMedia, SeeksByTheIndex) {
  Demuxer demuxer(movie(true));
  // Each step starts where the one before it landed. Mode 1 accepts a key frame at the target
  // itself; mode 3 takes the nearer one, 12000 for 10500, and the earlier if both are equally
  // near, 8000 for 10000. Without a target, modes 1 and 2 move by one key frame and stay put at
  // either end, while mode 3 is an error.
  const struct {
    std::optional<kpix_time> target;
    int mode;
    int landed_ms;
  } steps[] = {{ms(10500), 0, 8000},
               {ms(10500), 3, 12000},
               {ms(10500), 1, 12000},
               {ms(10000), 3, 8000},
               {ms(8000), 1, 8000},
               {{}, 2, 4000},
               {{}, 1, 8000},
               {INT64_MAX, 1, 12000},
               {{}, 1, 12000},
               {-1, 1, 0},
               {{}, 2, 0},
               {{}, 3, -3}};
  for (const auto& step : steps) {
    EXPECT_EQ(demuxer.seek(step.target, step.mode), step.landed_ms) << &step - steps;
  }

  kpix_idx_entry rows[4];
  int bytes = 0, count = 0;
  // Even when it fails, the call stores the size needed, which the next call passes as its room.
  EXPECT_EQ(krmfd_get_idx_table(demuxer.container, 0, rows, sizeof rows - 1, &bytes, &count), -8);
  ASSERT_EQ(krmfds_get_idx_table(demuxer.stream, rows, bytes, &bytes, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(rows[3].time, ms(12000));
}

TEST(RealMedia, FindsFlaggedFramesWithoutAnIndex) {
  Demuxer demuxer(movie(false));
  EXPECT_EQ(demuxer.seek(ms(5000), KPIX_SEEK_AT_OR_BEFORE), -3);
  for (const kpix_time before : {kpix_time{-1}, ms(-5000)}) {
    EXPECT_EQ(Demuxer(movie(false)).seek(before, KPIX_SEEK_NEXT), 0);
  }
  // The first step finds the frame at 0 itself; after that each one has to pass the key frame it
  // stands on.
  for (int landed : {0, 4000, 8000, 12000, int{KPIX_PARSER_END}}) {
    EXPECT_EQ(demuxer.seek({}, KPIX_SEEK_NEXT), landed);
  }

  // The first packet is flagged as key and also holds "p" at 20 ms. That frame must not count as a
  // key frame, so the second step goes to 30.
  Demuxer filled(video_header() +
                 data_chunk(packet(10, slice(true, 1, 1, 1, "k") + one_of_several("p", 20), kKey) +
                            packet(30, whole("k"), kKey)));
  for (int landed : {10, 30}) EXPECT_EQ(filled.seek({}, KPIX_SEEK_NEXT), landed);
}

TEST(RealMedia, StepsThroughTheKeyFrames) {
  MediaFile media(movie(true));
  for (int time_ms : {0, 4000, 8000, 12000}) {
    const KeyFrame key = media.key_frame(KPIX_TIME_NEXT_KEY_FRAME);
    ASSERT_EQ(key.landed, ms(time_ms));
    // The first 34 bytes, as many as the stream's description has, stand in front of the frame.
    EXPECT_EQ(Data(key.data.begin() + 34, key.data.end()), frame(time_ms, kKey, {0}, "key"));
  }
  EXPECT_EQ(media.key_frame(KPIX_TIME_NEXT_KEY_FRAME).result, -8);
}

TEST(RealMedia, SurvivesEachFailedAllocation) {
  // The CONT chunk adds a title and three empty texts, so the allocations for tags are put to the
  // test too.
  MemoryFile file(movie(true) + chunk("CONT", counted(2, text("Title")) + Data(6)));
  fail_each_allocation([&](const FailingAllocation& failure) {
    const kpix_time target = ms(5000);
    int result = 0, size = 0;
    krmfd_handle* container = krmfd_create(&file.ops, 0, nullptr, &result);
    krmfds_handle* stream = container ? krmfds_open(container, 0, &result) : nullptr;
    if (stream) result = krmfds_seek(stream, &target, nullptr, KPIX_SEEK_NEAREST);
    // Runs only if the steps before it succeeded, so the first failure is what the result shows.
    // The delete has to accept a container that was never made.
    if (result == 0) result = krmfds_get_frm(stream, nullptr, 0, &size, nullptr, nullptr);
    krmfd_delete(container);
    EXPECT_EQ(result, failure.happened() ? -8 : 0);
  });
}

TEST(RealMedia, AgreesWithFfprobeOnRealFiles) {
  KPIX_NEEDS_CORPUS();
  // By fourcc; "dnet" names no codec here.
  const std::map<std::string, int> kCodecs = {{"RV10", 113}, {"RV20", 114}, {"RV30", 115}, {"RV40", 116},
                                              {"cook", 332}, {"sipr", 331}, {"dnet", 499}};
  for (const std::string& name : corpus_files("realmedia")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    MediaFile media(path);
    // The media interface refuses plain RealAudio, while the parser itself opens it.
    if (name.ends_with(".ra")) {
      EXPECT_NE(media.error, 0);
      EXPECT_EQ(Demuxer(read_file(path)).error, 0);
      continue;
    }
    ASSERT_EQ(media.error, 0);
    const kpix_details& details = media.details;
    const Probe probe(path, "packet=stream_index,pts,flags");
    EXPECT_NEAR(details.duration / 1e7, probe.format.number("duration"), 0.001);
    EXPECT_STREQ(media.tag(KPIX_TAG_TITLE).c_str(), probe.format.text("TAG:title").c_str());
    EXPECT_STREQ(media.tag(KPIX_TAG_ARTIST).c_str(), probe.format.text("TAG:author").c_str());
    EXPECT_STREQ(media.tag(KPIX_TAG_GENRE).c_str(), probe.format.text("TAG:comment").c_str());

    // ffprobe lists the logical stream of a multirate file as audio of no codec.
    std::vector<Probe::Section> audios = probe.streams("audio");
    std::erase_if(audios, [](const Probe::Section& audio) { return audio.text("codec_name") == "unknown"; });
    ASSERT_EQ(details.audio_count, std::ssize(audios));
    for (int i = 0; i < details.audio_count; ++i) {
      const kpix_aud_desc& audio = details.aud[i];
      EXPECT_EQ(audio.codec_id, kCodecs.at(audios[i].text("codec_tag_string"))) << i;
      EXPECT_EQ((std::vector{audio.sample_rate, audio.channels}),
                (std::vector<int>{int(audios[i].number("sample_rate")), int(audios[i].number("channels"))}))
          << i;
      // From bytes a minute: rounded here, cut by ffprobe.
      EXPECT_NEAR(audio.bits_per_second, audios[i].number("bit_rate"), 1) << i;
    }
    const std::vector<Probe::Section> videos = probe.streams("video");
    // The details have room for a fixed number of videos, and a file may have more.
    ASSERT_EQ(details.video_count, std::min<int>(videos.size(), std::size(details.vid)));
    for (int i = 0; i < details.video_count; ++i) {
      const kpix_vid_desc& video = details.vid[i];
      EXPECT_EQ(video.codec_id, kCodecs.at(videos[i].text("codec_tag_string"))) << i;
      EXPECT_EQ((std::vector{video.width, video.height, video.bits_per_second}),
                (std::vector<int>{int(videos[i].number("width")), int(videos[i].number("height")),
                                  int(videos[i].number("bit_rate"))}))
          << i;
    }
    if (!details.video_count) continue;
    if (!Demuxer(read_file(path)).info.seekable) continue;

    // ffmpeg reads only the first data chunk of the multirate file, which holds the fourth video stream.
    const int stream = name.ends_with("multirate.rm") ? 3 : 0;
    std::vector<kpix_time> expected, landed;
    for (const auto& key : probe.key_packets(videos[stream])) expected.push_back(ms(key.number("pts")));
    expected.at(0) = 0;  // as a rewind reports it
    // Each call goes on from the key frame before it, until the first result that is not 0. A
    // target at the very end must then lead back to the last key frame.
    for (Thumbnail step; (step = media.extract(KPIX_TIME_NEXT_KEY_FRAME, 0, stream)).result == 0;) {
      landed.push_back(step.landed);
    }
    EXPECT_EQ(landed, expected);
    EXPECT_EQ(media.extract(details.duration, 0, stream).landed, expected.back());
  }
}

}  // namespace
}  // namespace kpix::test
