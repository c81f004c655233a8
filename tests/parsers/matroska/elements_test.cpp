// Files built by hand, with what muxers do not write.
#include <bit>

#include "parsers/matroska/ids.hpp"
#include "tests/parsers/matroska/demuxed.hpp"

namespace kpix::test {
namespace {

using namespace matroska;

// Builds small Matroska files byte by byte and checks what the EBML readers, the demuxer and the
// media adapter above it make of them. element() writes an id, a size and content, and the helpers
// after it nest that output into tracks, blocks, clusters, cues and tags, which file_of() joins to
// a whole file. Tests hand such a file to Demuxed for times, frames and error codes, or to
// MediaFile for extraction. OpenBytes and parsed() instead give a single reader function just the
// bytes it needs.
constexpr uint32_t kVoid = 0xEC;
constexpr int kKey = 0x80, kXiph = 2, kFixed = 4, kEbmlLaced = 6;

// The id keeps its own length marker, so its width follows from its highest bit. The size is
// written in four bytes with the marker bit 28 set, even when it is small: kVoid with 3 bytes of
// data starts EC 10 00 00 03. Data must therefore stay below 2^28 bytes.
Data element(uint32_t id, const Data& data) {
  return be((std::bit_width(id) + 7) / 8, id) + be(4, data.size() | 1 << 28) + data;
}
Data number(uint32_t id, uint64_t value) { return element(id, be(8, value)); }
Data real(uint32_t id, double value) { return number(id, std::bit_cast<uint64_t>(value)); }

// `more` comes after the number, type and codec, so a test can add any further child of the
// TrackEntry.
Data track(int type, const char* codec, const Data& more = {}, int id = 1) {
  return element(kTrackEntry,
                 number(kTrackNumber, id) + number(kTrackType, type) + element(kCodecId, text(codec)) + more);
}
// The low five bits of E2 announce two sequence parameter sets, 67 and 27, and one picture
// parameter set, 68 CE, follows. length_size is stored less one, and it decides how many bytes
// stand before each unit in a block.
Data avc(int length_size, const Data& more = {}) {
  const Data record = hex("01 42 00 0A") + be(1, length_size - 1) + hex("E2 0001 67 0001 27 01 0002 68 CE");
  return track(KMKVD_TRACK_VIDEO, "V_MPEG4/ISO/AVC", element(kCodecPrivate, record) + more);
}
Data encoding(const Data& child) { return element(kContentEncodings, element(kContentEncoding, child)); }
// Algorithm 3 is header stripping: the bytes in `prefix` were taken off the front of each frame,
// and the reader has to put them back.
Data stripping(const Data& prefix) {
  return encoding(
      element(kContentCompression, number(kContentCompAlgo, 3) + element(kContentCompSettings, prefix)));
}

// The track number takes a single byte with its marker bit 0x80, so it must stay below 127. `time`
// counts from the Timecode of the cluster around the block. Pass kBlock as the id for a block
// inside a BlockGroup.
Data block(int time, const Data& payload, int flags = 0, int track = 1, uint32_t id = kSimpleBlock) {
  return element(id, be(1, 0x80 | track) + be(2, time) + be(1, flags) + payload);
}
Data cluster(int time, const Data& blocks) { return element(kCluster, number(kTimecode, time) + blocks); }
// CueTime is written after the positions, so a reader has to keep a position before it knows the
// time. The tests count `position` from the first cluster, which makes first.size() the start of
// the second one.
Data cue(int time, size_t position, int track = 1) {
  return element(kCuePoint, element(kCueTrackPositions,
                                    number(kCueTrack, track) + number(kCueClusterPosition, position)) +
                                number(kCueTime, time));
}
Data tag(const char* name, const std::string& value) {
  return element(kSimpleTag, element(kTagName, text(name)) + element(kTagString, text(value)));
}

// The default body is one empty cluster, because a file without a cluster fails to open.
Data file_of(const Data& tracks, const Data& body = cluster(0, {}), const Data& info = {}) {
  return element(kEbml, element(kDocType, text("matroska"))) +
         element(kSegment, element(kInfo, info) + element(kTracks, tracks) + body);
}

Data times(int count, const Data& data) {
  Data all;
  while (count-- > 0) all.insert(all.end(), data.begin(), data.end());
  return all;
}

// Each is a one-byte length of 2 and a unit of two bytes, so as H.264 they fit avc(1) alone. 65
// starts a key picture and 41 a picture that depends on others.
const Data kIdr = hex("02 65 AA"), kInter = hex("02 41 BB");

// Bytes behind an open file handle, at their start.
struct OpenBytes {
  explicit OpenBytes(const char* bytes) : memory(hex(bytes)), file(memory.ops.open(&memory.ops, 0)) {}
  ~OpenBytes() { memory.ops.close(file); }

  // Must be declared before `file`, whose initializer opens it through memory.ops.
  MemoryFile memory;
  void* file;
};

TEST(Ebml, HeadersFromFilesAndMemory) {
  const struct {
    const char* bytes;
    int length;
    uint32_t id;
    // In 9F the top bit marks a one-byte size and the rest is 31. A size of all ones is expected
    // as a plain number, 127 in one byte. The failing rows have a size without a marker in its
    // first byte, an id of five bytes, an id cut short, and a size that needs three bytes where
    // two are left.
    uint64_t size;
  } cases[] = {{"1A45DFA3 9F", 5, 0x1A45DFA3, 31},
               {"A3 FF", 2, 0xA3, 127},
               {"A3 01FFFFFFFFFFFFFF", 9, 0xA3, (1ull << 56) - 1},
               {"A3 00 00", -1},
               {"08 00000000 81", -1},
               {"1A45", -1},
               {"A3 20 00", -1}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.bytes);
    OpenBytes open(row.bytes);
    const MemoryFile& memory = open.memory;
    uint32_t id = 0;
    uint64_t size = 0;
    int64_t position = 0;
    EXPECT_EQ(
        kmkvd_ebml_get_id_len64_buff(memory.data.data(), static_cast<int>(memory.data.size()), &id, &size),
        row.length);
    // The buffer reader returns the header's length but the file reader returns 0, so std::min
    // turns each positive length into 0 and keeps -1.
    EXPECT_EQ(kmkvd_ebml_get_id_len64(&memory.ops, open.file, &id, &size), std::min(row.length, 0));
    memory.ops.getpos(open.file, &position);
    if (row.length > 0) {
      // The file reader must also stop right behind the header, where the element's content
      // begins.
      EXPECT_EQ(std::tuple(id, size, position), std::tuple(row.id, row.size, int64_t{row.length}));
    }
  }
}

// The 32-bit readers take numbers of at most 4 bytes.
TEST(Ebml, NumbersOfEachWidth) {
  const struct {
    const char* bytes;
    int result32, length;
    uint32_t value;
  } cases[] = {{"81", 0, 1, 1}, {"1F FF FF FF", 0, 4, 0x0FFFFFFF}, {"08 00 00 00 01", -1, 5}, {"00", -1, 9}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.bytes);
    uint32_t value = 0;
    int length = 0;
    // Each reader gets a handle of its own, since reading moves the position.
    OpenBytes narrow(row.bytes), wide(row.bytes);
    EXPECT_EQ(kmkvd_ebml_get_len32_rel(&narrow.memory.ops, narrow.file, &value, &length), row.result32);
    EXPECT_EQ(length, row.length);
    if (row.result32 == 0) {
      EXPECT_EQ(value, row.value);
    }
    uint64_t wide_value = 0;
    // The 64-bit reader takes the five-byte number that the 32-bit one refuses, and fails only
    // where the length comes out as 9.
    EXPECT_EQ(kmkvd_ebml_get_len64(&wide.memory.ops, wide.file, &wide_value), row.length <= 8 ? 0 : -1);
  }
  OpenBytes header("A3 08 00 00 00 01");
  uint32_t id = 0, size = 0;
  EXPECT_EQ(kmkvd_ebml_get_id_len32(&header.memory.ops, header.file, &id, &size), -1);

  // Just the low eight bits count: 0x10 has three zeros before its first one, 0 has eight, and
  // 0x1FF has none because its low byte is FF.
  for (const auto& [byte, zeros] : {std::pair{0, 8}, {1, 7}, {0x10, 3}, {0x80, 0}, {0x1FF, 0}}) {
    EXPECT_EQ(kmkvd_get_clz(byte), zeros) << byte;
  }
  const Data bytes = hex("01 02 03 04 05 06 07 08");
  EXPECT_EQ(kmkvd_b2v_u64(bytes.data(), 8), 0x0102030405060708u);
  EXPECT_EQ(kmkvd_b2v_u32(bytes.data(), 3), 0x010203u);
  EXPECT_EQ(kmkvd_b2v_u64(bytes.data(), 0), 0u);
}

// Limits are tried from both sides: 31 tracks open and 32 do not, and a MuxingApp of 255 bytes
// passes where 256 fail. Clusters may come before Info and Tracks, and a broken SeekHead is
// tolerated although broken Cues or Tags are not. A Name that is too long or an encoding that
// cannot be undone gives KMKVD_ERR_STATE instead of KMKVD_ERR_HEADER.
TEST(MatroskaHeader, WhatFailsTheOpen) {
  const Data vp8 = track(KMKVD_TRACK_VIDEO, "V_VP8"), empty = cluster(0, {});
  const auto with = [](const Data& more) { return file_of(track(KMKVD_TRACK_VIDEO, "V_VP8", more)); };
  const std::pair<Data, int> cases[] = {
      {file_of(times(31, vp8)), 0},
      {file_of(times(32, vp8)), KMKVD_ERR_HEADER},
      {file_of(vp8, {}), KMKVD_ERR_HEADER},
      {element(kEbml, {}) + element(kSegment, empty + empty + element(kInfo, {}) + element(kTracks, vp8)), 0},
      {file_of(vp8, empty, element(kMuxingApp, Data(255, 'a'))), 0},
      {file_of(vp8, empty, element(kMuxingApp, Data(256, 'a'))), KMKVD_ERR_HEADER},
      {file_of(vp8, empty + element(kCues, hex("00 00"))), KMKVD_ERR_HEADER},
      {file_of(vp8, empty + element(kTags, hex("00 00"))), KMKVD_ERR_HEADER},
      {file_of(vp8, element(kSeekHead, hex("00 00")) + empty), 0},
      {with(element(kName, Data(256, 'a'))), KMKVD_ERR_STATE},
      {with(encoding(element(kContentCompression, {}))), KMKVD_ERR_STATE},
      {with(encoding(element(kContentEncryption, hex("47E1 81 05")))), KMKVD_ERR_STATE},
  };
  // The difference of the pointers is the row's index, which a failure prints.
  for (const auto& row : cases) EXPECT_EQ(Demuxed(row.first).error, row.second) << &row - cases;
}

TEST(MatroskaHeader, DefaultsColourAndTags) {
  // Two of these values are out of range: the chromaticity of 1.5 and the luminance of 10000 are
  // both expected back as 0, while 0.25 is kept.
  const Data mastering = real(kWhitePointChromaticityY - 1, 1.5) + real(kWhitePointChromaticityY, 0.25) +
                         real(kLuminanceMax, 10000);
  const Data video =
      element(kVideo, element(kColour, number(kMaxFall, 400) + element(kMasteringMetadata, mastering)));
  // The order matters. The artist must come from ARTIST, not from the lower-case name or the empty
  // BAND ahead of it. COMMENT also fills the genre, and as it comes first, the later GENRE must
  // not replace it.
  const Data tags = tag("TITLE", "No") + tag("artist", "No") + tag("BAND", "") +
                    tag("ARTIST", std::string(2000, 'a')) + tag("COMMENT", "First") + tag("GENRE", "No") +
                    tag("DATE_RELEASED", "1999");
  // DateUTC counts nanoseconds from the start of 2001. The 25 years up to 2026 hold six leap days.
  // A conversion that took 365 days for every year would get 9490 / 365 = 26 and so answer 2027.
  constexpr int64_t kChristmas2026 = (25 * 365 + 6 + 359) * 86400 * int64_t{1'000'000'000};
  Demuxed file(
      file_of(track(KMKVD_TRACK_VIDEO, "V_REAL/RV40", video) +
                  track(KMKVD_TRACK_AUDIO, "A_AAC/MPEG4/LC", element(kAudio, {})),
              cluster(0, {}) + element(kTags, element(kTag, tags)),
              element(kTitle, text("Yes")) + number(kDateUtc, kChristmas2026) + real(kDuration, 0.4)));
  // A duration of 0.4 ms comes out as 1 ms and not as 0.
  EXPECT_EQ(file.info.duration, ms(1));
  EXPECT_EQ(file.info.tags->year, 2026);
  EXPECT_EQ(text_of(file.info.tags->text[KPIX_TAG_TITLE]), "Yes");
  // 2000 bytes are cut to 1023.
  EXPECT_EQ(text_of(file.info.tags->text[KPIX_TAG_ARTIST]), std::string(1023, 'a'));
  EXPECT_EQ(text_of(file.info.tags->text[KPIX_TAG_GENRE]), "First");
  EXPECT_EQ(text_of(file.info.tags->text[KPIX_TAG_DATE]), "1999");

  kmkvd_vid_info vid;
  kmkvd_get_info_vid(file.handle, 0, &vid);
  EXPECT_EQ(vid.codec_id, KPIX_CODEC_RV40);
  EXPECT_EQ(vid.colour->max_fall, 400);
  EXPECT_EQ(vid.colour->max_cll, KMKVD_COLOUR_UNSET);
  EXPECT_THAT(*vid.colour->mastering->white, testing::FieldsAre(0, 0.25));
  EXPECT_EQ(vid.colour->mastering->luminance_max, 0);
  kmkvd_aud_info aud;
  kmkvd_get_info_aud(file.handle, 1, &aud);
  // The Audio element is empty, so these are the defaults.
  EXPECT_EQ(std::tuple(aud.sample_rate, aud.channels, aud.bits_per_sample), std::tuple(8000, 1, 16));
  EXPECT_STREQ(aud.language, "eng");
  // Without a CodecPrivate the AAC configuration is put together from the track: object type 2 in
  // five bits, index 11 for 8000 Hz in four, one channel in four and three zero bits make 00010101
  // 10001000.
  EXPECT_EQ(file.format(1), hex("15 88"));
}

TEST(MatroskaHeader, Configurations) {
  const auto with = [](int type, const char* codec, const Data& data) {
    return track(type, codec, element(kCodecPrivate, data));
  };
  // The first row shows that of two sequence parameter sets the first alone is passed on, each set
  // behind a start code. In the second row a set claims 9 bytes where one is left, which gives no
  // configuration at all. For A_MS/ACM the 18 bytes of the wave header are dropped and the rest is
  // kept.
  const std::pair<Data, Data> cases[] = {
      {avc(4), hex("00000001 67 00000001 68CE")},
      {with(KMKVD_TRACK_VIDEO, "V_MPEG4/ISO/AVC", hex("01 42 00 0A FF E1 0009 67")), {}},
      {with(KMKVD_TRACK_VIDEO, "V_MS/VFW/FOURCC", Data(44, 1)), {}},
      {with(KMKVD_TRACK_AUDIO, "A_MS/ACM", Data(18) + hex("01 02")), hex("01 02")},
      {with(KMKVD_TRACK_AUDIO, "A_MPEG/L3", {}), Data(12)},
      {with(KMKVD_TRACK_SUBTITLE, "S_TEXT/UTF8", text("x")), {}},
      {with(KMKVD_TRACK_SUBTITLE, "S_TEXT/ASS", text("x")), text("x")},
  };
  for (const auto& row : cases) EXPECT_EQ(Demuxed(file_of(row.first)).format(), row.second) << &row - cases;
}

TEST(MatroskaFrames, UnitsLacesAndStrippedBytes) {
  const Data mp3 = track(KMKVD_TRACK_AUDIO, "A_MPEG/L3", stripping(hex("FF")));
  const struct {
    Data track, block;
    int result;
    // A unit that claims more than the block holds is cut, and a leftover shorter than a length
    // prefix is dropped unless nothing came before it. Stripped bytes may hold part of a prefix or
    // of a unit. The lace's first byte is its frame count less one. Xiph sizes add up, FF 01 being
    // 256, and EBML sizes after the first are differences: BE is 62 - 63 = -1, so 2 is followed by
    // 1. The MP3 frames come back joined, each with its stripped FF.
    Data frame;
  } cases[] = {
      {avc(1), block(0, kIdr + kInter), 0, hex("00000001 65AA 00000001 41BB")},
      {avc(2), block(0, hex("0001 65 00")), 0, hex("00000001 65")},
      {avc(3), block(0, hex("000009 65")), 0, hex("00000001 65")},
      {avc(2), block(0, hex("00")), KMKVD_ERR_READ},
      {avc(4, stripping(hex("0000"))), block(0, hex("0001 65")), 0, hex("00000001 65")},
      {avc(2, stripping(hex("0002 65"))), block(0, hex("AA")), 0, hex("00000001 65AA")},
      {avc(1), block(0, hex("00") + kIdr, kXiph), KMKVD_ERR_CANNOT},
      {mp3, block(0, hex("01 FF01") + Data(257, 7), kXiph), 0, hex("FF") + Data(256, 7) + hex("FF 07")},
      {mp3, block(0, hex("02 82 BE 0102 03 04"), kEbmlLaced), 0, hex("FF0102 FF03 FF04")},
      {mp3, block(0, hex("01 0102 0304"), kFixed), 0, hex("FF0102 FF0304")},
      {mp3, block(0, hex("FF") + Data(255, 1) + Data(256, 7), kXiph), 0, times(256, hex("FF07"))},
      {mp3, block(0, hex("01 09 0102"), kXiph), KMKVD_ERR_READ},
      {mp3, block(0, hex("FF") + Data(256), kFixed), KMKVD_ERR_STATE},
  };
  for (const auto& row : cases) {
    const Demuxed::Frame frame = Demuxed(file_of(row.track, cluster(0, row.block))).next();
    EXPECT_EQ(frame.result, row.result) << &row - cases;
    EXPECT_EQ(frame.data, row.frame) << &row - cases;
  }
}

// Without a buffer the call just measures: two units of two bytes become 2 * (4 + 2) = 12. The
// second call starts at the same bytes without a rewind, so measuring must leave the file's
// position as it was.
TEST(MatroskaFrames, ConversionStaysWithinItsRoom) {
  MemoryFile memory(kIdr + kInter);
  void* file = memory.ops.open(&memory.ops, 0);
  int length = 0;
  EXPECT_EQ(modify_nal_header2(&memory.ops, file, nullptr, 6, 0, 1, &length), 0);
  EXPECT_EQ(length, 12);
  Data room(12, 0xA5);
  EXPECT_EQ(modify_nal_header2(&memory.ops, file, room.data(), 6, 11, 1, &length), KMKVD_ERR_ROOM);
  // With room for 11 bytes the first unit is written whole and the second not at all. The filler
  // would show a stray byte, even in the twelfth place behind the room.
  EXPECT_EQ(room, hex("00000001 65AA") + Data(6, 0xA5));
  memory.ops.close(file);
}

TEST(MatroskaFrames, OtherElementsAreSteppedOver) {
  const Data gap = element(kVoid, Data(3));
  Demuxed file(file_of(avc(1), cluster(0, {}) + gap + cluster(10, block(0, kIdr) + gap + block(1, kInter)) +
                                   element(kCues, {}) + cluster(20, {}) +
                                   cluster(30, element(kBlockGroup, gap + block(0, kIdr, 0, 1, kBlock)))));
  // Empty clusters, Void elements and Cues between clusters yield no frame and do not end the
  // reading.
  for (const int time : {10, 11, 30}) EXPECT_EQ(file.next().start, ms(time));
  EXPECT_EQ(file.next().result, KPIX_PARSER_END);
  // The SimpleBlocks have no key flag, so it takes their content to tell that 10 is a key frame
  // and 11 is not.
  EXPECT_EQ(file.seek(ms(29)), ms(10));
  // KPIX_SEEK_NEXT wants a later key frame, so the one at exactly 10 does not count.
  EXPECT_EQ(file.seek(ms(10), KPIX_SEEK_NEXT), ms(30));
  // A time before the first key frame leads to that key frame.
  EXPECT_EQ(file.seek(-5), ms(10));
  // The Cues are there but empty, which leaves nothing to step back by.
  EXPECT_EQ(file.seek(0, KPIX_SEEK_PREVIOUS), KMKVD_ERR_CANNOT);
}

TEST(MatroskaFrames, SubtitlesLookHalfASecondAhead) {
  const Data line = element(kBlockGroup, block(700, text("Hi"), 0, 1, kBlock) + number(kBlockDuration, 50));
  Demuxed file(file_of(track(KMKVD_TRACK_SUBTITLE, "S_TEXT/UTF8"),
                       cluster(0, block(0, kIdr, 0, 2) + block(600, kIdr, 0, 2) + line)));
  // The other track's block at 600 shows that nothing starts within the first 500 ms. The call
  // then returns an empty frame at 500 instead of reading on, and the next call, which looks from
  // there, finds the line at 700.
  EXPECT_THAT(file.next(), testing::FieldsAre(0, Data(), ms(500), ms(500)));
  EXPECT_THAT(file.next(), testing::FieldsAre(0, text("Hi"), ms(700), ms(750)));
}

TEST(MatroskaCues, AreCheckedAndLeadToAKeyFrame) {
  const Data first = cluster(0, block(0, kIdr, kKey));
  const Data second = cluster(100, block(0, kIdr, kKey) + block(20, kInter) + block(30, kIdr));
  // No block has the cue's time, and the next is no key frame.
  Demuxed late(file_of(avc(1), first + second + element(kCues, cue(0, 0) + cue(110, first.size()))));
  // The seek reports the cue's own time. Reading then passes over the block at 100, which is
  // before it, and the one at 120, which is no key frame.
  EXPECT_EQ(late.seek(ms(115)), ms(110));
  EXPECT_EQ(late.next().start, ms(130));

  // Cues of another track only: the nearer cue is not looked for.
  Demuxed others(file_of(avc(1), first + second + element(kCues, cue(0, 0, 2) + cue(100, first.size(), 2))));
  // The key frame at 100 is only 10 ms away, but without usable cues the nearest is taken as the
  // one before.
  EXPECT_EQ(others.seek(ms(90), KPIX_SEEK_NEAREST), 0);
  EXPECT_EQ(others.seek(ms(90), KPIX_SEEK_NEXT), ms(100));

  // The second cue points at a Timecode, so the seek crawls.
  Demuxed wrong(file_of(avc(1), first + second + element(kCues, cue(0, 0) + cue(110, first.size() + 8))));
  EXPECT_EQ(kmkvds_get_idx_table(wrong.stream, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(wrong.seek(ms(115)), ms(100));
}

// The crawl looks at no more than the first 132 bytes of a frame, even when they all were stripped.
TEST(MatroskaCrawl, LooksAtTheStartOfLongStrippedHeaders) {
  // The prefix is filled up with zeros to 200 bytes and the block adds none, so what the crawl
  // sees is stripped bytes alone. A VP8 key frame has 9D 01 2A from its fourth byte on, and 2B in
  // the last place makes it no key frame.
  const auto prefix = [](const char* start) {
    Data bytes = hex(start);
    bytes.resize(200);
    return bytes;
  };
  const std::pair<Data, kpix_time> cases[] = {{prefix("10 02 00 9D 01 2A"), ms(5)},
                                              {prefix("10 02 00 9D 01 2B"), KPIX_PARSER_END}};
  for (const auto& [stripped, landed] : cases) {
    const Data file =
        file_of(track(KMKVD_TRACK_VIDEO, "V_VP8", stripping(stripped)), cluster(0, block(5, {})));
    EXPECT_EQ(Demuxed(file).seek(1, KPIX_SEEK_NEXT), landed);
  }
}

const Data kSize = element(kVideo, number(kPixelWidth, 16) + number(kPixelHeight, 16));

// A track of 16 x 16 pictures whose codec is named by a BITMAPINFOHEADER.
Data vfw(const char* fourcc) {
  Data header(40);
  // The codec's four characters stand at offset 16 of the header. The other fields stay zero, so
  // the picture size has to come from the Video element.
  std::ranges::copy(std::string_view(fourcc), header.begin() + 16);
  return track(KMKVD_TRACK_VIDEO, "V_MS/VFW/FOURCC", element(kCodecPrivate, header) + kSize);
}

// The decoders of these read a form of frame that the Matroska adapter cannot give them.
TEST(MatroskaAdapter, RefusesFramesThatDecodersWouldMisread) {
  const std::pair<Data, int> cases[] = {
      {vfw("WMV2"), KPIX_CODEC_WMV8},
      {vfw("WMV3"), KPIX_CODEC_VC1},
      {track(KMKVD_TRACK_VIDEO, "V_REAL/RV10", kSize), KPIX_CODEC_RV10},
      {track(KMKVD_TRACK_VIDEO, "V_REAL/RV20", kSize), KPIX_CODEC_RV20},
      {track(KMKVD_TRACK_VIDEO, "V_REAL/RV30", kSize), KPIX_CODEC_RV30},
      {track(KMKVD_TRACK_VIDEO, "V_REAL/RV40", kSize), KPIX_CODEC_RV40},
  };
  for (const auto& [entry, codec_id] : cases) {
    MediaFile file(file_of(entry, cluster(0, block(0, Data(64, 0x55), kKey))));
    // The track is still recognised and listed under its codec; the refusal comes with the
    // extraction.
    EXPECT_EQ(file.details.vid[0].codec_id, codec_id);
    EXPECT_EQ(file.extract().result, KPIX_ERR_UNSUPPORTED) << codec_id;
  }
}

// As in AVI, at most eight empty frames are stepped over, after a rewind as well as after a cue.
TEST(MatroskaAdapter, StepsOverEmptyBlocksWhereverItLands) {
  // The VFW track has no record of length prefixes, so the picture carries its start code already
  // and must come out unchanged.
  const Data picture = hex("00000001 65 88 84 00");
  const Data first = cluster(0, block(0, {}, kKey) + block(40, {}) + block(80, picture, kKey));
  const Data second = cluster(1000, block(0, {}, kKey) + block(40, picture, kKey));
  MediaFile media(file_of(vfw("H264"), first + second + element(kCues, cue(0, 0) + cue(1000, first.size()))));
  ASSERT_EQ(media.details.vid[0].codec_id, KPIX_CODEC_H264);
  // 1000 is the time of a cue and 1500 goes back to that cue; both land on an empty block with the
  // picture right behind it.
  for (const kpix_time time : {kpix_time{0}, ms(1000), ms(1500)}) {
    const KeyFrame found = media.key_frame(time);
    EXPECT_EQ(std::tuple(found.result, found.data), std::tuple(KPIX_OK, picture)) << time;
  }
  // Seven empty blocks before the picture still lead to it, and with eight the search ends in an
  // error.
  for (const auto& [empty_blocks, result] : {std::pair(7, KPIX_OK), {8, KPIX_ERR_STATE}}) {
    MediaFile run(
        file_of(vfw("H264"), cluster(0, times(empty_blocks, block(0, {}, kKey)) + block(0, picture))));
    EXPECT_EQ(run.key_frame().result, result) << empty_blocks;
  }
}

TEST(MatroskaCrawl, GivesUpAfter1025Frames) {
  // With 1024 other frames ahead the key frame is the 1025th and is found; one more puts it out of
  // reach.
  for (const auto& [frames, result] : {std::pair<int, kpix_time>{1024, ms(9)}, {1025, KMKVD_ERR_STATE}}) {
    EXPECT_EQ(Demuxed(file_of(avc(1), cluster(0, times(frames, block(5, kInter)) + block(9, kIdr))))
                  .seek(1, KPIX_SEEK_NEXT),
              result);
  }
}

TEST(MatroskaHeader, IsNotReadOverAndOver) {
  // Each entry's Audio runs on over all later entries and then fails: step by step, or in leaps.
  const Data entry = hex("AE 85 E1 1FFFFFFF");
  Data leaping;
  for (int later = 1000; later-- > 0;) {
    // An entry takes 12 bytes here, so a Void of 12 * later leaps over all entries still to come
    // and lands on the large Voids behind them.
    leaping = std::move(leaping) + hex("AE 8A E1 1FFFFFFF EC") + be(4, 12 * later | 1 << 28);
  }
  for (const Data& entries : {times(5000, entry), leaping + times(20, element(kVoid, Data(5000)))}) {
    Demuxed file(file_of(entries, cluster(0, {}) + Data(10)));
    EXPECT_EQ(file.handle, nullptr);
    // Failing is not enough: the work has to stay in proportion to the file's size.
    EXPECT_LT(file.file.bytes_read, 20 * std::ssize(file.file.data));
  }
}

// Calls a step with a record that stands for all of `children`.
template <class Record, class... Rest>
Record parsed(int (*step)(const kcmn_fal_ops*, void*, Record*, Rest...), const Data& children,
              std::type_identity_t<Rest>... rest) {
  MemoryFile source(children);
  void* const file = source.ops.open(&source.ops, KCMN_FAL_READ);
  // All but the size is zero, so the record's content starts at the beginning of the source.
  Record record = {};
  record.size = static_cast<uint32_t>(children.size());
  // Rest is deduced from the step alone, which lets a caller pass a plain 1 or a pointer that
  // converts.
  EXPECT_EQ(step(&source.ops, file, &record, rest...), 0);
  source.ops.close(file);
  return record;
}

TEST(MatroskaTools, FillACallersRecords) {
  EXPECT_STREQ(parsed(parse_track_entry, element(kName, text("one"))).name, "one");
  EXPECT_EQ(parsed(parse_video, number(kPixelHeight, 48)).pixel_height, 48u);
  EXPECT_EQ(parsed(parse_audio, real(kSamplingFrequency, 22050)).frequency, 22050);
  EXPECT_EQ(parsed(parse_colour, number(kMaxFall, 400)).max_fall, 400);
  EXPECT_EQ(parsed(parse_mastering_metadata, real(kLuminanceMax, 1000)).luminance_max, 1000);
  EXPECT_STREQ(parsed(parse_tag_simpletag, element(kTagString, text("two"))).string, "two");
  EXPECT_EQ(parsed(parse_cluster, number(kTimecode, 9) + block(0, kIdr)).timecode, 9);

  const auto positions = [](int track, int position) {
    return element(kCueTrackPositions, number(kCueTrack, track) + number(kCueClusterPosition, position));
  };
  kmkvd_cue_entry entry = {};
  const Data point = positions(1, 100) + positions(2, 200) + number(kCueTime, 7);
  // Both positions are counted, but the entry takes the one of track 1, the track asked for, and
  // the time that follows them.
  EXPECT_EQ(parsed(parse_cuepoint, point, &entry, 1).positions_count, 2);
  EXPECT_THAT(entry, testing::FieldsAre(7u, 100));
}

TEST(MatroskaTools, AddCuesAndTagsToAHandle) {
  Demuxed opened(file_of(avc(1), cluster(0, {}), element(kTitle, text("title"))));
  const Data cues = cue(0, 10) + cue(50, 20), tags = element(kTag, tag("ALBUM", "album"));
  MemoryFile source(cues + tags);
  void* const file = source.ops.open(&source.ops, KCMN_FAL_READ);
  const kmkvd_element first = {.size = static_cast<uint32_t>(cues.size())};
  // The tags lie right behind the cues in the same memory, so they start where the cues end.
  const kmkvd_element second = {.data_start = first.size, .size = static_cast<uint32_t>(tags.size())};
  kmkvd_cue_vector vector = {};
  EXPECT_EQ(parse_cues(opened.handle, &source.ops, file, &first, &vector, 1), 0);
  EXPECT_EQ(kmkvd_get_searchidx(opened.handle, ms(30)), 0);
  // 30 is 20 ms from the second cue and 30 ms from the first.
  EXPECT_EQ(kmkvd_get_searchidx2(opened.handle, ms(30), &vector, KPIX_SEEK_NEAREST), 1);
  EXPECT_EQ(parse_tags(opened.handle, &source.ops, file, &second), 0);
  EXPECT_EQ(text_of(opened.info.tags->text[KPIX_TAG_ALBUM]), "album");
  // The entries that parse_cues allocated belong to the caller.
  std::free(vector.entries);
  source.ops.close(file);
}

TEST(MatroskaFrames, ABlockThatRunsPastItsParentIsNone) {
  // 90 announces 16 bytes where 7 follow. The first copy runs past its BlockGroup and the second
  // past its Cluster, so neither may give a frame at 0.
  const Data overlong = hex("90 81 0000 80") + kIdr;
  const Data body =
      cluster(0, element(kBlockGroup, be(1, kBlock) + overlong) + be(1, kSimpleBlock) + overlong) +
      cluster(7, block(0, kIdr));
  EXPECT_EQ(Demuxed(file_of(avc(1), body)).next().start, ms(7));
}

}  // namespace
}  // namespace kpix::test
