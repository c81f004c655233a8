// Files built by hand, for what ffmpeg does not write.
#include <fstream>

#include "common/file_access.hpp"
#include "front/kpix_formats.h"
#include "parsers/asf/kwmfd_tools.h"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

// Assembles small ASF files byte by byte and checks what the kwmfd demuxer and the kpix_wmf
// functions report for them. The helpers nest: piece() fills a payload(), packet() wraps payloads
// to the fixed packet size, and file_of() puts the header objects before the data object. Demuxer
// opens such bytes from memory and turns a read or a seek into one comparable value. Calls on one
// Demuxer share its position, so their order matters: a seek decides what the next frame()
// returns.
constexpr int kPacketSize = 64;
// The low seven bits are the stream number and the top bit marks a key frame, so both mean stream
// 1.
constexpr int kKey = 0x81, kOther = 0x01;

Data zeros(size_t count) { return Data(count); }
Data id(const kwmf_guid& guid) { return Data(guid.bytes, guid.bytes + 16); }
// The size counts the 24 bytes of GUID and size field too, so an empty body gives 24.
Data object(const kwmf_guid& guid, const Data& body) { return id(guid) + le(8, 24 + body.size()) + body; }
Data sized(int width, const Data& data) { return le(width, data.size()) + data; }
Data bytes(const kwmfd_blob& blob) { return Data(blob.data, blob.data + blob.length); }
Data bytes(const kpix_tag_text& tag) { return text(text_of(tag)); }

// Two bytes a character plus a two-byte terminator that counts in the size: wide("xx") is 6 bytes.
Data wide(const std::string& ascii) {
  Data units;
  for (const char c : ascii) units = units + le(2, c);
  return units + zeros(2);
}

constexpr uint32_t kSeekable = 2;

// Ten seconds, without preroll.
Data file_properties(int packet_size = kPacketSize, uint32_t flags = kSeekable) {
  // Counted from the start of the object, the duration lies at byte 64, the preroll at 80 and the
  // flags at 88. The crawl test patches the preroll at that place, so the order and widths must
  // stay.
  return object(KWMF_GUID_FILE_PROP, zeros(40) + le(8, ms(10000)) + zeros(16) + le(4, flags) +
                                         le(4, packet_size) + le(4, packet_size) + zeros(4));
}

Data stream(const kwmf_guid& type, int number, const Data& format) {
  return object(KWMF_GUID_STRM_PROP,
                id(type) + zeros(24) + le(4, format.size()) + zeros(4) + le(2, number) + zeros(4) + format);
}

Data video(const char* fourcc = "WMV3", const Data& extra = {}) {
  // The 17 zero bytes run over the bitmap header's own width and height, so 320 x 240 stands only
  // in the two leading fields. Without extra data the format is 51 bytes long.
  return stream(KWMF_GUID_MEDIA_VIDEO, 1,
                le(4, 320) + le(4, 240) + zeros(17) + le(2, 24) + text(fourcc) + zeros(20) + extra);
}

Data extension(const Data& objects) { return object(KWMF_GUID_HDR_EXTENSION, zeros(18) + sized(4, objects)); }

Data file_of(const Data& objects, const Data& packets = {}) {
  // The count of header objects stays zero, and the tests still expect the objects to be found.
  return object(KWMF_GUID_HDR, zeros(6) + objects) +
         object(KWMF_GUID_DATA, zeros(16) + le(8, packets.size() / kPacketSize) + zeros(2) + packets);
}

// The widths must match the 0x5D that packet() writes: one byte each for stream, object number and
// replicated length, four for the offset. The object number is zero throughout, so it does not
// tell frames apart.
Data payload(int stream_byte, int offset, const Data& replicated, const Data& data) {
  return le(1, stream_byte) + zeros(1) + le(4, offset) + sized(1, replicated) + sized(1, data);
}

// The replicated bytes hold the size of the whole frame, not of this piece, and the presentation
// time in milliseconds with the preroll included.
Data piece(int stream_byte, int time_ms, int offset, int size, const Data& data) {
  return payload(stream_byte, offset, le(4, size) + le(4, time_ms), data);
}

Data packet(int send_ms, const Data& payloads, int count = 1) {
  // 0x82 announces two bytes of error correction data, 0x01 several payloads, and 0x40 payload
  // lengths of one byte, with the count in the low six bits. This header takes 12 bytes and the
  // fields of a piece() 16, which leaves 36 of the 64 for a single piece's data.
  Data all = hex("82 00 00 01 5D") + le(4, send_ms) + zeros(2) + le(1, 0x40 | count) + payloads;
  // Fills up with zeros, but also cuts off what goes beyond 64 bytes; DamagedPacketsAreRefused
  // relies on the cut.
  all.resize(kPacketSize);
  return all;
}

Data index_of(std::initializer_list<int> packets) {
  Data records;
  // A row is a packet number and a packet count, six bytes. With the interval below, row n stands
  // for second n.
  for (const int number : packets) records = records + le(4, number) + le(2, 1);
  return object(KWMF_GUID_SIMPLE_INDEX,
                zeros(16) + le(8, ms(1000)) + zeros(4) + le(4, packets.size()) + records);
}

// A frame each half second, with key frames in packets 0, 4 and 8.
Data ten_frames() {
  Data packets;
  for (int i = 0; i < 10; ++i) {
    packets = packets + packet(500 * i, piece(i % 4 ? kOther : kKey, 500 * i, 0, 1, le(1, i)));
  }
  return file_of(file_properties() + video(), packets);
}

struct Demuxer {
  explicit Demuxer(Data content) : file(std::move(content)) {
    handle = kwmfd_create(&file.ops, nullptr, &info, &error);
    if (handle) first = kwmfds_open(handle, 0, nullptr);
  }
  // This body runs before the members are destroyed, so the file is still there while the demuxer
  // is deleted.
  ~Demuxer() { kwmfd_delete(handle); }

  // "milliseconds:bytes", or the result.
  std::string frame(int room = 100) {
    std::string data(room, 0);
    int size = 0;
    kpix_time start = 0;
    const int result = kwmfds_get_frm(first, data.data(), room, &size, &start, nullptr, &detail);
    // A failed read gives its bare code, such as "-6", which cannot pass for a frame because a
    // frame has a colon.
    return result ? std::to_string(result) : std::to_string(start / ms(1)) + ":" + data.substr(0, size);
  }

  // The time landed on, or the result.
  kpix_time seek(int mode, std::optional<kpix_time> target = {}) {
    // No test expects this value, so a seek that succeeds without setting the time shows up.
    kpix_time landed = -100;
    const int result = kwmfds_seek(first, target ? &*target : nullptr, &landed, mode);
    // Codes and times share the return value. Times here are whole milliseconds in a much finer
    // unit, so kpix_time{1} in the tests is a result code and not a position.
    return result ? result : landed;
  }

  MemoryFile file;
  kwmfd_info info;
  kwmfd_frm_detail detail;
  // Not zero, so that only a value written by kwmfd_create can read as success.
  int error = 1;
  kwmfd_handle* handle;
  kwmfds_handle* first = nullptr;
};

TEST(AsfHeader, RefusesWhatIsNoSoundFile) {
  Data many;
  for (int i = 0; i < 33; ++i) many = many + video();
  // In turn: no header, no data object, no stream, no file properties, a packet size of zero, 33
  // stream objects, a video format of 30 bytes, an audio format that announces one extra byte and
  // then ends, and an object whose size of zero is less than its own header.
  const Data files[] = {object(KWMF_GUID_DATA, zeros(26)),
                        object(KWMF_GUID_HDR, zeros(6) + file_properties() + video()),
                        file_of(file_properties()),
                        file_of(video()),
                        file_of(file_properties(0) + video()),
                        file_of(file_properties() + many),
                        file_of(file_properties() + stream(KWMF_GUID_MEDIA_VIDEO, 1, zeros(30))),
                        file_of(file_properties() + stream(KWMF_GUID_MEDIA_AUDIO, 1, zeros(16) + le(2, 1))),
                        file_of(file_properties() + video() + zeros(24))};
  for (const Data& file : files) EXPECT_EQ(Demuxer(file).error, KWMFD_ERR_FORMAT) << &file - files;
}

// Bit 0 is broadcast, bit 1 seekable (Advanced Systems Format, 3.2); writers set reserved bits too.
TEST(AsfHeader, ReservedFileFlagsAreIgnored) {
  // 9 joins broadcast with a reserved bit; the last value sets all the reserved bits and neither
  // of the defined ones.
  for (const uint32_t flags : {0u, 1u, 2u, 3u, 9u, 0xFFFFFFFCu}) {
    const Demuxer demuxer(file_of(file_properties(kPacketSize, flags) + video()));
    EXPECT_EQ(std::pair(demuxer.error, demuxer.info.video_count), std::pair(0, 1)) << flags;
  }
}

TEST(AsfHeader, ExtendedPropertiesReachTheStreamsThatFollowThem) {
  const auto extended = [](int number, int language, const Data& tail) {
    // The tail starts with two counts, of stream names and of payload extension systems.
    return object(KWMF_GUID_EXT_STRM_PROP, zeros(16) + le(4, 80000) + zeros(20) + le(4, 5000) + zeros(4) +
                                               le(2, number) + le(2, language) + le(8, 333667) + tail);
  };
  const auto audio = [](int number) {
    return stream(KWMF_GUID_MEDIA_AUDIO, number, le(2, 0x161) + zeros(10) + le(2, 10) + zeros(4));
  };
  const Data languages =
      object(KWMF_GUID_LANGUAGE_LIST, le(2, 2) + sized(1, wide("xx")) + sized(1, wide("en-us")));
  // The codec list without a body must not fail the header, nor must the five bytes of "spare",
  // too few for an object. The extension stands before the streams, so its values have to be kept
  // until their stream turns up.
  Demuxer demuxer(file_of(file_properties() + object(KWMF_GUID_CODEC_LIST, {}) +
                          extension(languages + extended(1, 0, zeros(4) + text("spare")) +
                                    extended(2, 1, le(2, 1) + zeros(4) + sized(2, wide("Main")))) +
                          video() + audio(2) + audio(3)));
  kwmfd_vid_info picture;
  ASSERT_EQ(kwmfds_get_info_vid(demuxer.first, &picture), 0);
  // 80000 bits a second come out as 10000 bytes, and 333667 units of 100 ns a frame, or 29.97
  // frames a second, as 30. The codec number is "WMV3" read as little-endian.
  EXPECT_THAT(picture, testing::FieldsAre(0, 0x33564D57, 5000, 320, 240, 0, 24, 0, 10000, 30));
  kwmfd_aud_info sound;
  // Streams go by position here, not by number: 1 is audio(2), whose language index 1 picks
  // "en-us". audio(3) has no extended properties and so falls back to "und".
  ASSERT_EQ(kwmfd_get_info_aud(demuxer.handle, 1, &sound), 0);
  EXPECT_STREQ(sound.language, "eng");
  EXPECT_EQ(bytes(sound.name), wide("Main"));
  ASSERT_EQ(kwmfd_get_info_aud(demuxer.handle, 2, &sound), 0);
  EXPECT_STREQ(sound.language, "und");
  EXPECT_EQ(sound.max_frame_bytes, 4112);
  EXPECT_EQ(kwmfd_get_info_aud(demuxer.handle, 0, &sound), KWMFD_ERR_ARGUMENT);
  // Demuxer already holds stream 0 open, and a second open gives null.
  EXPECT_EQ(kwmfds_open(demuxer.handle, 0, nullptr), nullptr);

  // Parsing again succeeds but makes the open stream unusable, so this has to come last.
  EXPECT_EQ(kwmfd_parse_hdr(demuxer.handle), 0);
  EXPECT_EQ(kwmfds_get_info_vid(demuxer.first, &picture), KWMFD_ERR_STATE);
}

TEST(AsfHeader, AttributesGoByTheirWholeName) {
  const auto attribute = [](const std::string& name, int type, const Data& value) {
    return sized(2, wide(name)) + le(2, type) + sized(2, value);
  };
  const Data png = hex("89 50 4E 47 0D 0A 1A 0A") + zeros(5000);
  const Data cover = le(1, 3) + le(4, png.size()) + wide("image/png") + wide("") + png;
  // The name's length is in bytes: ten characters and the terminator make 22. The value's length
  // takes four bytes here, against two in attribute().
  const Data record = zeros(4) + le(2, 22) + le(2, 1) + le(4, cover.size()) + wide("WM/Picture") + cover;
  Demuxer demuxer(file_of(
      file_properties() + extension(object(KWMF_GUID_METADATA_LIB, le(2, 1) + record)) +
      object(KWMF_GUID_CONTENT_DSC, le(2, 0) + le(2, 4) + zeros(6) + wide("A")) +
      object(KWMF_GUID_EXTENDED_CONTENT_DSC,
             le(2, 8) + attribute("WM/Genre", 0, wide("Old")) + attribute("WM/Genre", 0, wide("Jazz")) +
                 attribute("WM/GenreID", 0, wide("(8)")) + attribute(std::string(200, 'x'), 0, {}) +
                 attribute("WM/Year", 4, le(8, 1999)) + attribute("WM/TrackNumber", 3, le(4, 5)) +
                 attribute("WM/PartOfSet", 0, wide("12/13")) +
                 attribute("WM/ComposerSortOrder", 0, wide("B"))) +
      video()));
  ASSERT_TRUE(demuxer.info.tags);
  const kpix_tags& tags = *demuxer.info.tags;
  EXPECT_EQ(bytes(tags.text[KPIX_TAG_ARTIST]), wide("A"));
  // The later WM/Genre wins over the earlier one, and WM/GenreID, which merely starts with the
  // same name, does not replace it.
  EXPECT_EQ(bytes(tags.text[KPIX_TAG_GENRE]), wide("Jazz"));
  EXPECT_EQ(tags.text[KPIX_TAG_COMPOSER].data, nullptr);
  // A year of type 4 leaves -1, the track of type 3 is read as a number, and "12/13" gives the 12
  // before the slash. All three stand behind the name of 200 characters, which must not upset the
  // walk.
  EXPECT_EQ(std::tuple(tags.year, tags.track, tags.disc, tags.picture_count), std::tuple(-1, 5, 12, 1));
  EXPECT_EQ(tags.pictures[0].type, KPIX_PIC_PNG);
  EXPECT_EQ(Data(tags.pictures[0].data, tags.pictures[0].data + tags.pictures[0].size), png);
}

TEST(AsfHeader, AFileWithoutVideoHandsOutItsCover) {
  // A header of 48 x 32, and the end.
  const Data png = hex("89504E47 0D0A1A0A 0000000D 49484452 00000030 00000020") + zeros(9) +
                   hex("00000000 49454E44") + zeros(4);
  const Data cover = le(1, 3) + le(4, png.size()) + wide("image/png") + wide("") + png;
  MediaFile file(file_of(file_properties() +
                         object(KWMF_GUID_EXTENDED_CONTENT_DSC,
                                le(2, 1) + sized(2, wide("WM/Picture")) + le(2, 1) + sized(2, cover)) +
                         stream(KWMF_GUID_MEDIA_AUDIO, 1, le(2, 0x161) + zeros(10) + le(2, 10) + zeros(4))));
  ASSERT_EQ(file.details.picture_count, 1);
  EXPECT_EQ(std::pair(file.details.img[0].width, file.details.img[0].height), std::pair(48, 32));
  kpix_request request = {};
  kpix_frame frame;
  kpix_time landed = 0;
  // The zeroed request means stream 0, under which the cover comes as a single frame, byte for
  // byte.
  ASSERT_EQ(kpix_wmf_extract(file.handle, &request, &frame, &landed), KPIX_OK);
  // The frame's bytes are compared before kpix_wmf_release gets the frame.
  EXPECT_EQ(Data(frame.data, frame.data + frame.size), png);
  EXPECT_EQ(frame.codec_id, KPIX_PIC_PNG);
  kpix_wmf_release(file.handle, &frame);
  request.stream = 1;
  EXPECT_EQ(kpix_wmf_extract(file.handle, &request, &frame, &landed), KPIX_ERR_ARG);
}

TEST(AsfHeader, AProtectedFileGivesWhatDecryptionNeeds) {
  // No stream names, then two payload extension systems, of 8 and of 2 bytes. Their data follow
  // the usual eight replicated bytes in this order, so "SAMPLEIDxx" splits into the sample ID and
  // two bytes to pass over.
  const Data systems = zeros(2) + le(2, 2) + id(KWMF_Payload_Extension_Encryption_SampleID) + le(2, 8) +
                       zeros(4) + zeros(16) + le(2, 2) + zeros(4);
  Demuxer demuxer(
      file_of(file_properties() +
                  extension(object(KWMF_GUID_EXT_STRM_PROP, zeros(48) + le(2, 1) + zeros(10) + systems)) +
                  object(KWMF_GUID_CONTENT_ENCRYPTION, sized(4, text("secret")) + sized(4, text("DRM")) +
                                                           sized(4, text("key")) + sized(4, text("url"))) +
                  object(KWMF_GUID_PROTECTION_SYSTEM_IDENTIFIER, zeros(20) + sized(4, text("system"))) +
                  video("PRDY", text("abWVC1")),
              packet(0, payload(kKey, 0, le(4, 1) + zeros(4) + text("SAMPLEIDxx"), text("f")))));
  const kwmfd_protection* protection = demuxer.info.protection;
  ASSERT_TRUE(protection);
  EXPECT_EQ(protection->kinds, KWMFD_PROTECTION_CONTENT | KWMFD_PROTECTION_SYSTEM);
  EXPECT_EQ(bytes(protection->secret_data) + bytes(protection->key_id) + bytes(protection->license_url) +
                bytes(protection->system_data),
            text("secretkeyurlsystem"));
  // The format names PRDY, while the codec reported is the last four bytes of the extra data. Only
  // "ab" before them remains as the stream's format, hence the length of 2 below.
  EXPECT_EQ(le(4, demuxer.info.fourcc[0]), text("WVC1"));
  int length = 0;
  EXPECT_EQ(kwmfds_get_format(demuxer.first, nullptr, &length), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(demuxer.frame(), "0:f");
  EXPECT_EQ(Data(demuxer.detail.sample_id, demuxer.detail.sample_id + demuxer.detail.sample_id_length),
            text("SAMPLEID"));
}

TEST(AsfFrames, ComeWholeFromEveryKindOfPayload) {
  // With a single replicated byte, the payload holds several frames, each behind its size. The
  // offset field then carries the first time and the byte the step: 100, 110 and 120 ms.
  const Data objects = sized(1, text("x")) + sized(1, text("yy")) + sized(1, text("z"));
  Demuxer demuxer(file_of(file_properties() + video(),
                          packet(0, piece(kOther, 40, 0, 6, text("ab")) + piece(2, 0, 0, 1, text("-")), 2) +
                              packet(0, piece(kOther, 40, 2, 6, text("cd"))) +
                              packet(0, piece(kOther, 40, 4, 6, text("ef"))) +
                              packet(100, payload(kKey, 100, le(1, 10), objects)) +
                              packet(200, payload(kOther, 0, {}, text("bare")))));
  // A buffer too small for the six bytes must not use up the frame, since the next call still gets
  // it whole. The payload of stream 2, which the header does not declare, is left out.
  EXPECT_EQ(demuxer.frame(5), "-6");
  EXPECT_EQ(demuxer.frame(6), "40:abcdef");
  EXPECT_EQ(demuxer.detail.piece_count, 3);
  // "bare" has no replicated data and so no time of its own; it takes the packet's send time, 200
  // ms.
  for (const char* expected : {"100:x", "110:yy", "120:z", "200:bare", "1"}) {
    EXPECT_EQ(demuxer.frame(), expected);
  }
  // The seek lands inside a payload, on its second frame, and reading must go on from there.
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_AT_OR_BEFORE, ms(115)), ms(110));
  EXPECT_EQ(demuxer.frame(), "110:yy");
}

TEST(AsfFrames, DamagedPacketsAreRefused) {
  const Data header = file_properties() + video();
  Data correction = packet(0, {}), cut = file_of(header, packet(0, piece(kKey, 0, 0, 1, text("a"))));
  correction[0] = 0x81;
  // The file now ends one byte before its only packet does, a failed read rather than a malformed
  // packet, so the code differs from the one below.
  cut.pop_back();
  EXPECT_EQ(Demuxer(cut).frame(), "-3");
  // In turn: one byte of error correction data instead of two, seven replicated bytes where eight
  // are needed for size and time, a payload of 60 bytes that runs past the packet, and an inner
  // frame of 9 bytes in a payload that holds only its size.
  for (const Data& bad :
       {correction, packet(0, payload(kKey, 0, zeros(7), {})), packet(0, piece(kKey, 0, 0, 60, zeros(60))),
        packet(0, payload(kKey, 0, zeros(1), le(1, 9)))}) {
    EXPECT_EQ(Demuxer(file_of(header, bad)).frame(), "-4");
  }
}

TEST(AsfSeek, WalksTheIndexRowByRow) {
  Demuxer demuxer(ten_frames() + index_of({0, 0, 4, 4, 8, 8}));
  // Rows that name the same packet count as one stop, so six rows give 0, 2 and 4 s. Running off
  // either end leaves the position, as the first step back from 4 s shows.
  for (const kpix_time expected : {ms(2000), ms(4000), kpix_time{1}}) {
    EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT), expected);
  }
  for (const kpix_time expected : {ms(2000), ms(0), kpix_time{1}}) {
    EXPECT_EQ(demuxer.seek(KPIX_SEEK_PREVIOUS), expected);
  }
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, -1), 0);
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_AT_OR_BEFORE), KWMFD_ERR_ARGUMENT);
  EXPECT_EQ(demuxer.seek(4, 0), KWMFD_ERR_STATE);

  kpix_idx_entry table[3];
  int size = 0, count = 0;
  // One byte short of three entries of 16 bytes is refused. The table can still be had through the
  // handle after the stream is closed.
  EXPECT_EQ(kwmfds_get_idx_table(demuxer.first, table, sizeof table - 1, &size, &count), KWMFD_ERR_BUFFER);
  kwmfds_close(demuxer.first);
  ASSERT_EQ(kwmfd_get_idx_table(demuxer.handle, 0, table, sizeof table, &size, &count), 0);
  EXPECT_EQ(std::tuple(size, count, table[1].time, table[2].time), std::tuple(48, 3, ms(2000), ms(4000)));
}

// Key frames at 0, 2 and 4 s; rows up to 4 s, the last three naming packet 4.
TEST(AsfSeek, TheNextKeyFrameMayLieBeyondTheLastRow) {
  Demuxer demuxer(ten_frames() + index_of({0, 0, 4, 4, 4}));
  // The rows name no packet after 4, so the search has to go on through the packets themselves to
  // reach packet 8.
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, ms(3500)), ms(4000));
  EXPECT_EQ(demuxer.frame(), "4000:\b");
  // Next means strictly later, so the key frame at the target itself does not count.
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, ms(4000)), KPIX_PARSER_END);
}

TEST(AsfSeek, TheNextKeyFrameMayBeSentBeforeTheTarget) {
  // The frame of 2 s goes out at 0.4 s, in two pieces, and the target falls between its second piece and
  // the frame after it.
  Demuxer demuxer(
      file_of(file_properties() + video(), packet(0, piece(kKey, 0, 0, 1, text("a"))) +
                                               packet(400, piece(kKey, 2000, 0, 2, text("b"))) +
                                               packet(450, piece(kKey, 2000, 1, 2, text("B"))) +
                                               packet(1000, piece(kOther, 2500, 0, 1, text("c"))) +
                                               packet(3000, piece(kKey, 4000, 0, 1, text("d")))));
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, ms(-1)), 0);
  // At 500 and 1500 ms the packet of the wanted frame has already been sent, so a search that
  // starts at the target's send time would pass it by.
  for (const kpix_time target : {ms(0), ms(500), ms(1500)}) {
    EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, target), ms(2000)) << target;
    EXPECT_EQ(demuxer.frame(), "2000:bB");
  }
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, ms(2000)), ms(4000));
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_AT_OR_BEFORE, ms(1500)), 0);
  EXPECT_EQ(demuxer.frame(), "0:a");
  // Past the last packet, though within the duration.
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_AT_OR_BEFORE, ms(9000)), ms(4000));
  // Nothing follows the target, so the nearest key frame is the one before it.
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEAREST, ms(9000)), ms(4000));
  EXPECT_EQ(demuxer.seek(KPIX_SEEK_NEXT, ms(9000)), KPIX_PARSER_END);
}

TEST(AsfSeek, AnIndexThatStartsLateCountsFromItsFirstFrame) {
  Demuxer demuxer(ten_frames() + index_of({4, 4, 8, 8, 8}));
  kpix_idx_entry table[3];
  ASSERT_EQ(kwmfds_get_idx_table(demuxer.first, table, sizeof table, nullptr, nullptr), 0);
  // Packets 4 and 8 first appear in rows 0 and 2. Both come out three seconds later than their
  // rows, behind an entry at 0 that no row names.
  EXPECT_EQ(std::tuple(table[0].time, table[1].time, table[2].time), std::tuple(0, ms(3000), ms(5000)));
}

TEST(AsfSeek, OnlyASoundIndexCounts) {
  const struct {
    Data inside, beside;
    bool indexed;
  } cases[] = {{index_of({0, 0, 4}), {}, false},
               {{}, index_of({0, 0, 4}), true},
               {{}, index_of({3, 4, 4, 8, 8}), false},
               {index_of({0, 0, 4, 4, 8}), text("noise"), true}};
  for (const auto& row : cases) {
    const TemporaryFile file(ten_frames() + row.inside);
    const std::string sidecar = file.path() + ".index";
    // The unnamed stream closes at the end of the statement, so the sidecar is complete before the
    // demuxer opens the file.
    std::ofstream(sidecar) << std::string(row.beside.begin(), row.beside.end());
    const kcmn_fal_ops ops = path_ops(file.path().c_str());
    kwmfd_handle* demuxer = kwmfd_create(&ops, nullptr, nullptr, nullptr);
    kwmfd_vid_info info;
    EXPECT_EQ(kwmfd_get_info_vid(demuxer, 0, &info), 0);
    EXPECT_EQ(info.indexed, row.indexed) << &row - cases;
    kwmfd_delete(demuxer);
    std::remove(sidecar.c_str());
  }
}

TEST(AsfSeek, TheCrawlGoesByFrameTimesAndGivesUp) {
  // Each frame is sent two seconds after its own time, as a preroll of three allows.
  Data properties = file_properties(), packets;
  // With a preroll of 3000 ms, the presentation times 3000 to 8000 below become 0 to 5000.
  std::ranges::copy(le(8, 3000), properties.begin() + 80);
  for (int i = 0; i < 6; ++i) {
    packets = packets + packet(2000 + 1000 * i, piece(kKey, 3000 + 1000 * i, 0, 1, text("k")));
  }
  Demuxer late(file_of(properties + video(), packets));
  // The frame of 3 s is sent at 5 s, so stopping at packets sent by 3.5 s would land on 1 s.
  EXPECT_EQ(late.seek(KPIX_SEEK_AT_OR_BEFORE, ms(3500)), ms(3000));
  EXPECT_EQ(late.seek(KPIX_SEEK_NEXT, ms(3500)), ms(4000));
  EXPECT_EQ(late.seek(KPIX_SEEK_NEXT, -1), 0);
  // Without an index, a step back from the first frame reports a missing key frame, not the end as
  // with one.
  EXPECT_EQ(late.seek(KPIX_SEEK_PREVIOUS), KWMFD_ERR_NO_KEY);

  // The key frames of the first half must go, as this half depends on there being none.
  packets.clear();
  for (int i = 0; i < 1100; ++i) packets = std::move(packets) + packet(i, piece(kOther, i, 0, 1, text("p")));
  Demuxer keyless(file_of(file_properties() + video(), packets));
  EXPECT_EQ(keyless.seek(KPIX_SEEK_AT_OR_BEFORE, ms(2000)), KWMFD_ERR_NO_KEY);
  EXPECT_EQ(keyless.seek(KPIX_SEEK_NEXT, 0), KWMFD_ERR_NO_KEY);
}

}  // namespace
}  // namespace kpix::test
