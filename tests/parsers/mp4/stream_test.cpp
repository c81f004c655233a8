// Reading and seeking in files built by hand.
#include "tests/parsers/mp4/builder.hpp"

namespace kpix::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

TEST(Mp4Stream, FollowsChunksRunsAndDescriptions) {
  // stts gives starts of 0, 100, 200, 250 and 300 ms and an end of 350. stsc puts two samples in
  // chunks 1 and 2 and one in chunk 3, where the second description takes over. co64 lists the
  // chunks backwards: "ee" of chunk 3 comes first in the media, "ccc" and "d" of chunk 2 start at
  // byte 2, "a" and "bb" of chunk 1 at byte 6.
  const Data tables = full("stts", words({2, 2, 100, 3, 50})) + full("stsc", words({2, 1, 2, 1, 3, 1, 2})) +
                      full("stsz", words({0, 5, 1, 2, 3, 1, 2})) + full("stss", words({3, 2, 4, 5})) +
                      full("co64", words({3, 0, kMediaAt + 6, 0, kMediaAt + 2, 0, kMediaAt}));
  const std::vector entries = {video_entry("mp4v", esds(0x20, text("one"))),
                               video_entry("mp4v", esds(0x20, text("two")))};
  Demuxed file(movie(trak({.entries = entries, .tables = tables, .duration = 350}), text("eecccdabb")));
  for (const auto& [bytes, time] : {std::pair{"a", 0}, {"bb", 100}, {"ccc", 200}, {"d", 250}, {"ee", 300}}) {
    // The format is asked for before the read, so it must already be that of the sample about to
    // come.
    EXPECT_EQ(file.format(), text(time < 300 ? "one" : "two"));
    EXPECT_EQ(file.read(), text(bytes));
    EXPECT_EQ(file.start, ms(time));
  }
  file.read();
  EXPECT_EQ(file.result, KPIX_PARSER_END);

  EXPECT_EQ(file.seek(0), 100);  // the first key frame
  // One byte is too little room for "bb", and the failed read still passes it: the next one gives
  // "ccc".
  file.read(1);
  EXPECT_EQ(file.result, KMP4FD_ERR_BUFFER);
  EXPECT_EQ(file.read(), text("ccc"));
  EXPECT_EQ(file.seek(9999), 300);
  EXPECT_EQ(file.seek(351, KPIX_SEEK_NEXT), KMP4FD_ERR_FAIL);
  // Without a target, a seek steps from where the stream stands, here 300, which the failed seek
  // above has left alone. A step that finds nothing keeps the position too, so after running out
  // below 100 the last one goes up to 250.
  const std::pair<int, int> steps[] = {{KPIX_SEEK_NEXT, -1},
                                       {KPIX_SEEK_PREVIOUS, 250},
                                       {KPIX_SEEK_PREVIOUS, 100},
                                       {KPIX_SEEK_PREVIOUS, -1},
                                       {KPIX_SEEK_NEXT, 250}};
  for (const auto& [mode, time] : steps) {
    kpix_time landed = ms(-1);
    EXPECT_EQ(kmp4fds_seek(file.stream, nullptr, &landed, mode), time < 0 ? KPIX_PARSER_END : KPIX_PARSER_OK);
    EXPECT_EQ(landed, ms(time));
  }

  kpix_idx_entry rows[3] = {};
  int length = 0;
  // One byte short of three rows has to fail. The rows count samples from 0, so 2, 4 and 5 of stss
  // come back as 1, 3 and 4.
  EXPECT_EQ(kmp4fd_get_idx_table(file.demuxer, 0, rows, sizeof rows - 1, &length, nullptr),
            KMP4FD_ERR_BUFFER);
  EXPECT_EQ(kmp4fd_get_idx_table(file.demuxer, 0, rows, sizeof rows, &length, nullptr), 0);
  EXPECT_THAT(rows,
              ElementsAre(FieldsAre(1, 0, ms(100)), FieldsAre(3, 0, ms(250)), FieldsAre(4, 0, ms(300))));
}

TEST(Mp4Stream, StepsBetweenKeyFramesOfOneSize) {
  Demuxed file(
      movie(trak({.tables = even_tables(6, 4) + full("stss", words({2, 2, 5})), .duration = 600}), Data(24)));
  EXPECT_EQ(file.seek(0), 100);
  // Reading moves the stream on to 200, which is why the first step back finds 100 again.
  file.read();
  const std::pair<int, int> steps[] = {
      {KPIX_SEEK_PREVIOUS, 100}, {KPIX_SEEK_NEXT, 400}, {KPIX_SEEK_NEXT, -1}, {KPIX_SEEK_PREVIOUS, 100}};
  for (const auto& [mode, time] : steps) {
    kpix_time landed = ms(-1);
    EXPECT_EQ(kmp4fds_seek(file.stream, nullptr, &landed, mode), time < 0 ? KPIX_PARSER_END : KPIX_PARSER_OK);
    EXPECT_EQ(landed, ms(time));
  }
}

// A third of a second is 3333330 units: three of them fall short of the track's end.
TEST(Mp4Stream, TheEndOfATrackIsItsLastSample) {
  const Data tables = full("stts", words({1, 3, 1})) + full("stsc", words({1, 1, 3, 1})) +
                      full("stsz", words({5, 3})) + full("stco", words({1, kMediaAt}));
  // With no stss, the frames themselves must show that they are key frames: the two bits behind
  // 000001B6 are the coding type, 0 for an intra frame.
  Demuxed file(movie(trak({.tables = tables, .duration = 3, .timescale = 3}),
                     hex("000001B6 00 000001B6 00 000001B6 00")));
  kpix_time time = file.info.duration;
  ASSERT_EQ(time, 10000000);
  // Target and landing time share a variable, so the target must be used before the result is
  // stored. It lies past 9999990, the sum of the three sample times, and still has to find the
  // third sample.
  EXPECT_EQ(kmp4fds_seek(file.stream, &time, &time, KPIX_SEEK_AT_OR_BEFORE), 0);
  EXPECT_EQ(time, 6666660);
}

TEST(Mp4Stream, NalLengthsBecomeStartCodes) {
  // Lengths have two bytes. The first sample holds two whole units; the second claims 9 bytes
  // where 5 are left and is cut to those; in the third a length of 1 has nothing behind it, which
  // is an error.
  const Data media = hex("0001 65 0002 4142") + hex("0009 4142434445") + hex("0003 414243 0001");
  Demuxed file(movie(trak({.entries = {video_entry("avc1", avcc())}, .tables = even_tables(3, 7)}), media));
  // The stream has to go on reading after its demuxer is deleted.
  file.demuxer = kmp4fd_delete(file.demuxer);
  EXPECT_EQ(file.read(), hex("00000001 65 00000001 4142"));
  EXPECT_EQ(file.read(), hex("00000001 4142434445"));
  file.read();
  EXPECT_EQ(file.result, KMP4FD_ERR_DATA);
  // Converted, the first sample takes 4 + 1 + 4 + 2 = 11 bytes. The rooms end before the first
  // start code, inside it and inside the second one, and the byte just beyond must stay untouched.
  for (const int room : {0, 3, 7}) {
    Data buffer(8, 0xEE);
    // A read that lacks room passes its sample, so each round goes back to the first.
    file.seek(0);
    EXPECT_EQ(kmp4fds_get_frm(file.stream, buffer.data(), room, nullptr, nullptr, nullptr),
              KMP4FD_ERR_BUFFER);
    EXPECT_EQ(buffer[room], 0xEE);
  }
}

TEST(Mp4Stream, ProbingLooksBack256Samples) {
  Data media;
  for (int i = 0; i < 800; ++i) media = std::move(media) + hex(i % 400 ? "000001B6 40" : "000001B6 00");
  Demuxed file(movie(trak({.tables = even_tables(800, 5), .duration = 80000}), media));
  // Samples 0 and 400 are the intra frames. At 100 ms each, 65500 is sample 655, and the 256
  // samples from there down just reach 400; from 656 they end at 401 and the seek fails.
  EXPECT_EQ(file.seek(65500), 40000);
  file.read();
  EXPECT_EQ(file.seek(40500), 40000);  // wherever the stream stood
  EXPECT_EQ(file.seek(65600), KMP4FD_ERR_DATA);
  file.read();
  EXPECT_EQ(file.result, KPIX_PARSER_END);
}

// Two hours at 25 frames a second, in groups of 50 that are decoded as I P B P B ... and hold their number.
TEST(Mp4Stream, ALongFileIsSoughtWithoutLoadingItsTables) {
  constexpr int kCount = 180000, kGroup = 50;
  Data media, sizes = words({0, kCount}), chunks = words({kCount}), offsets = words({kCount}),
              sync = words({kCount / kGroup});
  for (int i = 0; i < kCount; ++i) {
    const int place = i % kGroup;
    media = std::move(media) + be(4, i);
    sizes = std::move(sizes) + be(4, 4);
    chunks = std::move(chunks) + be(4, kMediaAt + 4 * i);
    // A group is shown from 40 to 2000 ms after its start: place 1 is decoded at 40 and shown at
    // 120, place 2 decoded and shown at 80. Place 49 gets 40 instead of 80, since 1960 + 80 would
    // fall on the next group's first frame.
    offsets = std::move(offsets) + words({1, place == 0 || place == kGroup - 1 ? 40 : place % 2 * 80});
    if (place == 0) sync = std::move(sync) + be(4, i + 1);
  }
  const Data tables = full("stts", words({1, kCount, 40})) + full("stsc", words({1, 1, 1, 1})) +
                      full("stsz", sizes) + full("stco", chunks) + full("stss", sync);
  for (const int delay : {0, 40}) {
    const Data all_tables = delay ? tables + full("ctts", offsets) : tables;
    Demuxed file(movie(trak({.tables = all_tables, .duration = kCount * 40}), media));
    // stsz and stco hold 720000 bytes each, so the limit of 64 KiB fails if either is read whole.
    EXPECT_EQ(file.seek(600000 + delay), 600000 + delay);
    // Composition offsets have no index: those in front of the target pass through the window.
    EXPECT_LT(file.file.bytes_read, 64 * 1024 + (delay ? 15000 * 8 : 0));
    for (const int group : {3599, 2000, 1999, 7}) {
      EXPECT_EQ(file.seek((group + 1) * 2000 + delay - 1), group * 2000 + delay);
      EXPECT_EQ(file.read(), be(4, group * kGroup));
    }
  }
}

// A file of fragments whose samples have, unless told otherwise, 500 ms and 2 bytes.
Data fragmented(const Data& tracks, int duration, const Data& more = {}) {
  const Data defaults = full("trex", words({1, 1, 500, 2, 0})) + full("trex", words({2, 1, 250, 1, 0}));
  return movie(tracks + box("mvex", full("mehd", be(4, duration)) + defaults) + more, {}, "dash");
}

// The tables are empty and the duration is 0, so the samples must come from fragments and the
// length from mehd.
Data empty_trak(const Data& entry = video_entry("mp4v")) {
  return trak({.entries = {entry}, .tables = empty_tables(), .duration = 0});
}

// Two samples that hold the fragment's number.
Data numbered_fragment(int number, size_t padding = 0) {
  // Two samples of 500 ms fill one second from 1000 * number. The trun has no offset, so the data
  // has to be found at the start of the mdat behind the moof.
  const Data traf = full("tfhd", be(4, 1)) + full("tfdt", be(4, 1000 * number)) + full("trun", be(4, 2));
  return box("moof", box("traf", traf)) + box("mdat", be(2, number) + be(2, number) + Data(padding));
}

TEST(Mp4Fragments, RunsFollowTheBaseOffsetAndEachOther) {
  Data content = fragmented(empty_trak(), 60000);
  const int64_t base = std::ssize(content) + 8;
  // The base points at the text in the free box. The first run starts 3 bytes in with "aa", the
  // second has no offset and goes on with "b" and "ccc", the third returns to 0 for "dd".
  const Data runs = full("trun", words({1, 3}), 0x1) + full("trun", words({2, 1, 3}), 0x200) +
                    full("trun", words({1, 0}), 0x1);
  content = content + box("free", text("dd-aabccc")) +
            box("moof", box("traf", full("tfhd", be(4, 9)) + full("trun", be(4, 5))) +
                            box("traf", full("tfhd", be(4, 1) + be(8, base), 0x1) + runs)) +
            box("mdat", Data(4));
  Demuxed file(content);
  EXPECT_EQ(file.info.duration, ms(60000));
  // Unlike in a track with tables, the sample that did not fit is kept: the next read gives "aa".
  file.read(1);
  EXPECT_EQ(file.result, KMP4FD_ERR_BUFFER);
  for (const char* sample : {"aa", "b", "ccc", "dd", ""}) EXPECT_EQ(file.read(), text(sample));
  EXPECT_EQ(file.result, KPIX_PARSER_END);
  EXPECT_EQ(file.seek(700, KPIX_SEEK_NEAREST), KMP4FD_ERR_FORMAT);
  EXPECT_EQ(file.seek(700), KMP4FD_ERR_DATA);
}

TEST(Mp4Fragments, AnAccessPointInsideAFragmentServesBothTracks) {
  const Data sound = trak({.handler = "soun",
                           .entries = {sound_entry("samr")},
                           .tables = empty_tables(),
                           .id = 2,
                           .duration = 0});
  Data content = fragmented(empty_trak() + sound, 3000) + numbered_fragment(0);
  const int64_t offset = std::ssize(content);
  const auto moof = [](int64_t data) {
    const Data time = full("tfdt", be(4, 1000));
    return box("moof",
               box("traf", full("tfhd", be(4, 2)) + time + full("trun", words({8, data}), 0x1)) +
                   box("traf", full("tfhd", be(4, 1)) + time + full("trun", words({4, data + 8}), 0x1)));
  };
  // A moof built with offset 0 already has its final size, as the field keeps its width; 8 more
  // bytes pass the mdat header. The tfra entry gives 2000 ms for track 1 and points to traf 2, run
  // 1, sample 3, which is "cc".
  content = content + moof(std::ssize(moof(0)) + 8) + box("mdat", text("01234567aabbccdd")) +
            box("mfra", full("tfra", words({1, 0, 1, 2000, offset}) + hex("02 01 03")));
  Demuxed file(content);
  EXPECT_EQ(file.seek(2600), 2000);
  EXPECT_EQ(file.read(), text("cc"));
  file.switch_to(1);
  // The one entry names track 1, yet the sound must land in the same fragment, on its seventh
  // sample at 1000 + 6 * 250.
  EXPECT_EQ(file.seek(2600), 2500);
  EXPECT_EQ(file.read(), text("6"));
}

TEST(Mp4Fragments, ALongFileIsOpenedWithoutVisitingEachFragment) {
  constexpr int kCount = 900, kPadding = 5000;
  const Data head = fragmented(empty_trak(), kCount * 1000);
  const int64_t size = std::ssize(numbered_fragment(0, kPadding));
  Data fragments, references = words({1, 1000, 0, 0, kCount}), points = words({1, 0, kCount});
  for (int i = 0; i < kCount; ++i) {
    fragments = std::move(fragments) + numbered_fragment(i, kPadding);
    references = std::move(references) + words({size, 1000, 0x90000000});
    points = std::move(points) + words({1000 * i, std::ssize(head) + i * size}) + hex("01 01 01");
  }
  const Data tfra = full("tfra", points);
  // The fragments are indexed once by a sidx in front and once by a tfra at the end. The mfro
  // gives the size of the whole mfra: 8 bytes of header, the tfra, and 16 for itself.
  for (const Data& content : {head + full("sidx", references) + fragments,
                              head + fragments + box("mfra", tfra + full("mfro", be(4, tfra.size() + 24)))}) {
    Demuxed file(content);
    // 778000 is 400 ms away and 777000 is 600. The sample at 777500 is nearer, but the indexes
    // list the fragments' starts alone.
    EXPECT_EQ(file.seek(777600, KPIX_SEEK_NEAREST), 778000);
    EXPECT_EQ(file.read(), be(2, 778));
    EXPECT_LT(file.file.reads, 50);
  }
}

TEST(Mp4Fragments, ASeekFindsSegmentIndexesBeyondWhereTheOpenStopped) {
  Data content = fragmented(empty_trak(), 9000 * 1000);
  for (int i = 0; i < 9000; ++i) {
    const Data fragment = numbered_fragment(i) + box("styp");
    content = std::move(content) +
              full("sidx", words({1, 1000, 0, 0, 1, std::ssize(fragment), 1000, 0x90000000})) + fragment;
  }
  Demuxed file(content);
  for (const int second : {8500, 100, 8999}) {
    EXPECT_EQ(file.seek(second * 1000 + 500), second * 1000);
    EXPECT_EQ(file.read(), be(2, second));
  }
}

TEST(Mp4Fragments, ProtectionDataIsReportedAndPutInFrontOfSamples) {
  const Data key(16, 0x4B), system(16, 0x53), iv(8, 0x49);
  const auto content = [&](uint8_t iv_size) {
    const Data scheme =
        box("sinf", box("frma", text("avc1")) + box("schi", full("tenc", Data{0, 0, 1, iv_size} + key)));
    // Shifting 1 by 24 bits sets the pssh's version byte to 1, the version that lists key ids,
    // here two. The report leaves the list out and turns the size to little endian.
    const Data headers =
        full("pssh", system + be(4, 2) + key + key + be(4, 3) + text("abc"), 1 << 24) +
        box("uuid", hex("d08a4f18 10f34a82 b6c832d8 aba183d3") + Data(4) + system + be(4, 2) + text("xy"));
    const Data traf = full("tfhd", be(4, 1)) + full("trun", words({1, 12}), 0x200) +
                      full("senc", be(4, 1) + iv + hex("0002  0006 00000001  0003 00000002"), 0x2);
    return fragmented(empty_trak(video_entry("encv", avcc() + scheme)), 500, headers) +
           box("moof", box("traf", traf)) + box("mdat", hex("0001 06  0002 65EE  0003 65EEEE"));
  };
  Demuxed file(content(8));
  ASSERT_TRUE(file.info.pssh && file.info.piff_header);
  EXPECT_EQ(Data(file.info.pssh->data, file.info.pssh->data + file.info.pssh->size),
            system + le(4, 3) + text("abc"));
  EXPECT_EQ(file.info.piff_header->size, 2);
  // The subsamples split the 12 bytes into 6 clear, 1 protected, 3 clear and 2 protected. Each
  // two-byte length becomes a start code of four, so 6 clear bytes with two units grow to 10, and
  // 3 with one unit to 5. The count of units and their sizes 1, 2 and 3 follow, then the sample.
  EXPECT_EQ(file.read(),
            hex("000001 08") + iv + key + hex("02000000  0A00 01000000  0500 02000000") +
                hex("03000000 01000000 02000000 03000000  00000001 06 00000001 65EE 00000001 65EEEE"));
  EXPECT_EQ(MediaFile(content(8)).details.protection, KPIX_PROTECTION_PIFF);
  EXPECT_EQ(Demuxed(content(17)).stream, nullptr);
}

}  // namespace
}  // namespace kpix::test
