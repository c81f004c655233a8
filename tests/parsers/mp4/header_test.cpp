// What an open reports: streams, configurations and tags.
#include <map>

#include "common/bytes.hpp"
#include "tests/parsers/mp4/builder.hpp"

namespace kpix::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

// Checks what the MP4 demuxer finds in headers, on two levels. MediaFile opens a clip or a file
// built in memory and shows the details the library reports, while Demuxed and the tools tests
// call the kmp4fd functions themselves. Real files are compared with ffprobe by turning both sides
// into the same flat string of numbers. Built files start from movie() and trak(), and some are
// then patched at a fixed distance behind a box type, so those tests depend on the exact layout
// that the builder writes.
std::string clip(const std::string& name) { return media_path("mp4/" + name); }

// Writes the chosen members of the descriptors one after another, a space behind each number and
// nothing to mark where a stream ends. Two sounds give "307 32000 6 337 32000 1 ", and a count of
// 0 gives an empty string. Probed has to keep the same form, trailing space included.
template <class Descriptor>
std::string joined(const Descriptor* descriptors, int count, auto... fields) {
  std::string line;
  for (int i = 0; i < count; ++i) ((line += std::to_string(descriptors[i].*fields) + " "), ...);
  return line;
}

// What ffprobe says of a file, in the same form.
struct Probed {
  // ffprobe's values arrive as one flat list, so a known codec name serves as the anchor and the
  // fields behind it are read by position: type, width, height and frame count for video, type,
  // rate and channels for audio.
  explicit Probed(const std::string& path) {
    const std::map<std::string, std::string> ids = {
        {"h263", "103"},   {"h264", "104"}, {"hevc", "120"},   {"mpeg4", "102"},    {"vc1", "118"},
        {"amr_nb", "309"}, {"aac", "306"},  {"wmapro", "313"}, {"mov_text", "3006"}};
    const auto values =
        ffprobe(path,
                "-show_entries "
                "stream=codec_name,codec_type,width,height,sample_rate,channels,nb_frames:format=duration");
    // The format section is printed after the streams, which puts the duration last. atof turns a
    // duration of "N/A" into 0.
    seconds = std::atof(values.back().c_str());
    for (auto at = values.begin(); at != values.end(); ++at) {
      // This skips the values between the anchors, but also a stream whose codec is not in the
      // map. VP9 is such a case, so its file needs a row of its own in the test below.
      if (!ids.contains(*at)) continue;
      const std::string id = ids.at(*at) + " ";
      if (at[1] == "video") videos += id + at[2] + " " + at[3] + " " + (at[4] == "N/A" ? "0" : at[4]) + " ";
      // An AMR sample entry always says 2 channels (3GPP TS 26.244, 6.5), and the entry is what is reported.
      if (at[1] == "audio") sounds += id + at[2] + " " + (*at == "amr_nb" ? "2" : at[3]) + " ";
      if (at[1] == "subtitle") texts += id;
    }
  }

  std::string videos, sounds, texts;
  double seconds;
};

TEST(Mp4Details, AgreeWithFfprobeOnRealFiles) {
  KPIX_NEEDS_CORPUS();
  // Where the header and ffprobe, which decodes and adds up fragments, do not say the same.
  const std::map<std::string, std::string> videos = {
      {"mp4/h264_multi_stsd.mov", "104 128 128 4 "},  // its parameter sets contradict its sample entry
      {"mp4/vp9_800x640.mp4", "299 0 0 120 "}};
  const std::map<std::string, std::string> sounds = {{"mp4/heaac_al_sbr_ps_04.mp4", "306 16000 2 "}};
  const std::map<std::string, double> durations = {{"mp4/piff_encrypted.mp4", 0},
                                                   {"mp4/sample_fragmented.mp4", 0},
                                                   {"mp4/sample_fragmented_seekable.mp4", 1.068},
                                                   {"mp4/sample_partially_fragmented.mp4", 0.134}};
  for (const std::string& name : corpus_files("mp4")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    const MediaFile media(path);
    // The one file that must fail to open has no handle, and the loop leaves it before details or
    // ffprobe are used.
    ASSERT_EQ(media.error, name == "mp4/cenc_init_only.mp4" ? KPIX_ERR_FAIL : KPIX_OK);
    if (!media.handle) continue;
    const kpix_details& details = media.details;
    const Probed probed(path);
    using V = kpix_vid_desc;
    using A = kpix_aud_desc;
    EXPECT_EQ(joined(details.vid, details.video_count, &V::codec_id, &V::width, &V::height, &V::frame_count),
              videos.contains(name) ? videos.at(name) : probed.videos);
    EXPECT_EQ(joined(details.aud, details.audio_count, &A::codec_id, &A::sample_rate, &A::channels),
              sounds.contains(name) ? sounds.at(name) : probed.sounds);
    EXPECT_EQ(joined(details.txt, details.text_count, &kpix_txt_desc::codec_id), probed.texts);
    const double seconds = durations.contains(name) ? durations.at(name) : probed.seconds;
    // Durations count units of 100 ns, 10,000,000 to the second. An AAC frame of 1024 samples at
    // 44100 Hz lasts 23.2 ms and so just fits the tolerance.
    EXPECT_NEAR(details.duration / 1e7, seconds, 0.025);  // an audio frame of priming
  }
}

TEST(Mp4Details, DescribeVideo) {
  const MediaFile plain(clip("plain.mp4"));
  // FieldsAre matches by position and wants a matcher for each field, so a member added to
  // kpix_vid_desc or moved within it has to be followed here.
  EXPECT_THAT(plain.details.vid[0], FieldsAre(KPIX_CODEC_H264, 160, 32, 160 << 16, 32 << 16, 10, 40, 0,
                                              KPIX_DETAIL_H264_HIGH | 10));
  // The shift is not followed by a mask: the rotation takes the highest bits in use, and a flag
  // set above it would make this fail.
  EXPECT_EQ(MediaFile(clip("rotated.mp4")).details.vid[0].detail >> KPIX_DETAIL_ROTATION_SHIFT, 3u);
  EXPECT_TRUE(MediaFile(clip("stereo.mp4")).details.vid[0].detail & KPIX_DETAIL_H264_SIDE_BY_SIDE);
  MediaFile side_track(clip("side_track.mov"));
  // A video track with an unknown codec keeps its place in the list, and only the attempt to get a
  // picture from it fails.
  EXPECT_EQ(side_track.details.vid[1].codec_id, KPIX_CODEC_VIDEO_UNKNOWN);
  EXPECT_EQ(side_track.extract(0, 0, 1).result, KPIX_ERR_UNSUPPORTED);
  const MediaFile piff(clip("piff.ismv"));
  EXPECT_EQ(piff.details.media_type, KPIX_MEDIA_PIFF);
  EXPECT_EQ(piff.details.duration, 0);  // written as all ones
}

// ITU-T H.264, 7.4.1.2.3: an SEI message after a slice belongs to the next access unit, and does not tell the
// first picture's frame packing.
TEST(Mp4Details, FramePackingIsTheFirstPicturesOwn) {
  const auto unit = [](const Data& bytes) { return be(2, bytes.size()) + bytes; };  // as avcc() has it
  // Side by side: id ue(v) 0, not cancelled, type 3 (D.2.26).
  const Data packing = unit(hex("06 2D02 81C0 80")), user_data = unit(hex("06 0501 AA 80"));
  const Data delimiter = unit(hex("09 10")), sets = unit(hex("6701")) + unit(hex("6802"));
  // The low five bits of the first byte are the NAL unit type: 65 gives 5, 41 gives 1 and 42 gives
  // 2. Each of the three is slice data and ends the search for the packing message.
  const Data idr = unit(hex("65 888400")), slice = unit(hex("41 9A00")), partition = unit(hex("42 9A00"));
  const struct {
    Data sample;
    bool side_by_side;
  } cases[] = {
      {packing + idr, true},
      {delimiter + sets + user_data + packing + idr + idr, true},
      {idr + packing, false},
      {slice + packing, false},
      {partition + packing + idr, false},
  };
  for (const auto& [sample, side_by_side] : cases) {
    SCOPED_TRACE(testing::PrintToString(sample));
    // The whole case is a single sample, so the size table has to follow the length of the units
    // strung together.
    const auto tables = even_tables(1, static_cast<int>(sample.size()));
    const MediaFile media(movie(trak({.entries = {video_entry("avc1", avcc())}, .tables = tables}), sample));
    ASSERT_EQ(media.error, KPIX_OK);
    EXPECT_EQ((media.details.vid[0].detail & KPIX_DETAIL_H264_SIDE_BY_SIDE) != 0, side_by_side);
  }
}

TEST(Mp4Details, DescribeSound) {
  const auto sounds = [](const MediaFile& media) {
    using A = kpix_aud_desc;
    return joined(media.details.aud, media.details.audio_count, &A::codec_id, &A::sample_rate, &A::channels);
  };
  const MediaFile quicktime(clip("sound.mov")), dolby(clip("dolby.mp4"));
  EXPECT_EQ(sounds(quicktime), "306 96000 1 499 0 0 ");
  EXPECT_STREQ(quicktime.details.aud[0].language, "und");
  // The literal is in two parts because \x takes as many hex digits as it finds and would swallow
  // the "Da" of the name. The 13 bytes are the length byte 0B, the 11 letters that it counts, and
  // the terminating zero.
  EXPECT_EQ(text_of(quicktime.details.aud[0].name), std::string("\x0B"
                                                                "DataHandler",
                                                                13));
  EXPECT_EQ(sounds(dolby), "307 32000 6 337 32000 1 ");
  EXPECT_STREQ(dolby.details.aud[0].language, "fin");

  const Data ac4 = bits("001 0000001 1 0000 000000001") + Data(9) + hex("01 05") +
                   bits("00000 000 0 0000000000000000000 1 00100");
  // A decoder configuration overrules the 22050 Hz and 2 channels that sound_entry() writes. 12 10
  // reads as object type 2, rate index 4 (44100 Hz) and 2 channels. In the second row 11111 is an
  // escape, so the type is 32 + 2 = 34; rate index 15 means that 24 bits spell out the rate,
  // 12345; and channel configuration 7 stands for 8 channels. With an empty configuration the
  // entry's own numbers remain.
  const std::pair<Data, const char*> cases[] = {
      {sound_entry("mp4a", esds(0x40, hex("12 10"))), "306 44100 2 "},
      {sound_entry("mp4a", esds(0x40, bits("11111 000010 1111 000000000011000000111001 0111"))),
       "305 12345 8 "},
      {sound_entry("mp4a", esds(0x6B, {})), "305 22050 2 "},
      {sound_entry("ac-4", box("dac4", ac4)), "338 48000 6 "},
      {sound_entry("wma ", box("wfex", hex("6201") + Data(16))), "313 22050 2 "},
      {sound_entry("sevc"), "321 0 0 "}};
  for (const auto& [entry, expected] : cases) {
    EXPECT_EQ(sounds(MediaFile(movie(trak({.handler = "soun", .entries = {entry}})))), expected);
  }
}

TEST(Mp4Details, ADurationOfAllOnesIsUnknown) {
  constexpr uint32_t kUnknown = UINT32_MAX;
  // Either header can stand in for the other: 100 comes from the media header when the movie
  // header is all ones, 300 from the movie header in the opposite case. With both unknown the
  // result is 0, not a huge time.
  for (const auto& [movie_ms, media_ms, expected_ms] :
       {std::tuple{kUnknown, 100u, 100}, {300u, kUnknown, 300}, {kUnknown, kUnknown, 0}}) {
    Data file = movie(trak({.duration = media_ms}));
    const Data duration = be(4, movie_ms), type = text("mvhd");
    // From the start of the type, 20 bytes lead to the duration: the type, version and flags,
    // creation time, modification time and timescale, four bytes each. movie() always writes 0
    // there, hence the patch.
    std::ranges::copy(duration, std::search(file.begin(), file.end(), type.begin(), type.end()) + 20);
    EXPECT_EQ(MediaFile(file).details.duration, ms(expected_ms)) << movie_ms << " " << media_ms;
  }
}

TEST(Mp4Details, LanguagesThatNameNoneAreUndetermined) {
  // QuickTime numbers its languages below 0x400, and 0x7FFF is its "unspecified".
  for (const auto& [code, language] : {std::pair<uint16_t, const char*>{0x0000, "und"},
                                       {0x0001, "und"},
                                       {0x03FF, "und"},
                                       {0x7FFF, "und"},
                                       {0x15C7, "eng"}}) {
    const MediaFile media(
        movie(trak({.handler = "soun", .entries = {sound_entry("samr")}, .language = code})));
    EXPECT_STREQ(media.details.aud[0].language, language) << code;
  }
}

TEST(Mp4Header, ConfigurationsComeInTheDecodersForm) {
  // The four arrays hold a PPS (type 22 hex), an SPS (21), an SEI message (27) and a VPS (20, with
  // the top bit of the byte set as a flag). The expected result is in the order VPS, SPS, PPS
  // whatever the order in the box, and leaves the SEI message out.
  const Data hevc =
      Data(21) + hex("03 04  22 0001 0001 44  21 0001 0001 42  27 0001 0001 4E  A0 0001 0001 40");
  const Data sets = hex("00000001 6701 00000001 6802");
  const Data hevc_sets = hex("00000001 40 00000001 42 00000001 44");
  const Data stereo = full("svmi", hex("04 01 00000000"));
  const struct {
    Data entry;
    const char* brand;
    int codec_id;
    Data config;
  } cases[] = {
      {video_entry("avc1", avcc() + stereo), "isom", KPIX_CODEC_H264, sets},
      {video_entry("avc1", avcc() + stereo), "ss01", KPIX_CODEC_H264,
       sets + hex("00000001 062D07 8201 000000 0280")},
      {video_entry("encv", avcc() + box("sinf", box("frma", text("avc1")))), "isom", KPIX_CODEC_H264, sets},
      {video_entry("hev1", box("hvcC", hevc)), "isom", KPIX_CODEC_HEVC, hevc_sets},
      {video_entry("hvc1", box("pasp") + box("kmhC", hevc)), "isom", KPIX_CODEC_HEVC, hevc_sets},
      {video_entry("mp4v", esds(0x20, hex("000001B0 01"))), "isom", KPIX_CODEC_MPEG4, hex("000001B0 01")},
      {video_entry("mp4v", esds(0x20, hex("000001B0 01 00000100"))), "isom", KPIX_CODEC_H263, {}},
  };
  for (const auto& [entry, brand, codec_id, config] : cases) {
    const Demuxed file(movie(trak({.entries = {entry}}), Data(4), brand));
    kmp4fd_vid_info video = {};
    ASSERT_EQ(kmp4fds_get_info_vid(file.stream, &video), 0);
    EXPECT_EQ(video.codec_id, codec_id);
    EXPECT_EQ(file.format(), config);
  }
}

TEST(Mp4Header, Vc1PrefixBeginsAtTheSequenceHeader) {
  const auto frame = [](const Data& config) {
    return MediaFile(movie(trak({.entries = {video_entry("vc-1", box("dvc1", config))}}), text("data")))
        .key_frame();
  };
  // The frame starts at the start code 0000010F, wherever that lies in the box, and the sample
  // follows. Both 7 and 8 bytes of filler are tried so that no fixed offset can pass, and filler
  // without a start code must fail.
  EXPECT_EQ(frame(Data(7, 0xCC) + hex("0000010F AB")).data, hex("0000010F AB") + text("data"));
  EXPECT_EQ(frame(Data(8, 0xCC) + hex("0000010F AB")).data, hex("0000010F AB") + text("data"));
  EXPECT_EQ(frame(Data(12, 0xCC)).result, KPIX_ERR_FAIL);
}

TEST(Mp4Header, TheWalkKeepsWhatItCan) {
  // Builds long runs of tracks or boxes, to reach the limits on streams and on boxes walked.
  const auto repeated = [](int count, const Data& part) {
    Data all;
    while (count-- > 0) all = std::move(all) + part;
    return all;
  };
  const auto cut = [](Data file, size_t bytes) { return Data(file.begin(), file.end() - bytes); };
  const Data sound = trak({.handler = "soun", .entries = {sound_entry("samr")}});
  const Data sync = full("stss", words({1, 1}));
  // Keeps a refused open apart from one that succeeds with 0 streams, as with 8194 unknown boxes.
  // A refusal also has to leave the stream count at 0.
  constexpr int kRefused = -1;
  // A malformed box inside a track ends that part of the walk but loses neither the track nor the
  // sound track behind it, hence 2 streams. A track with no samples or with a second sync table is
  // dropped by itself, hence 1. Of 17 sounds and a video, 17 streams remain. Cutting 30 bytes
  // takes the chunk offsets and part of the sample sizes from the last track, which is fatal only
  // when no whole track comes before it.
  const struct {
    const char* name;
    Data file;
    int streams;
  } cases[] = {
      {"terminator in an entry", movie(trak({.entries = {video_entry("avc1", avcc() + Data(4))}}) + sound),
       2},
      {"box smaller than its header", movie(trak({.tables = even_tables(1, 4) + words({3, 0, 0})}) + sound),
       2},
      {"child longer than its parent",
       movie(trak({.tables = even_tables(1, 4) + be(4, 40) + text("free")}) + sound), 2},
      {"track without samples", movie(trak({.tables = empty_tables()}) + sound), 1},
      {"hint track", movie(trak({.handler = "hint"}) + sound), 1},
      {"17 of a kind", movie(repeated(17, sound) + trak()), 17},
      {"second sync table", movie(trak({.tables = even_tables(1, 4) + sync + sync}) + sound), 1},
      {"8193 unknown boxes", movie(repeated(8193, box("free")) + sound), 1},
      {"8194 unknown boxes", movie(repeated(8194, box("free")) + sound), 0},
      {"cut behind the header", movie(sound) + be(4, 999) + text("mdat") + Data(9), 1},
      {"cut in the second track", cut(movie(trak() + sound), 30), 1},
      {"cut in the first track", cut(movie(sound), 30), kRefused},
      {"cut before the header", cut(movie(sound, Data(2000)), 1000), kRefused},
      {"brand without fragments", movie(sound, Data(4), "dash"), kRefused},
  };
  for (const auto& [name, content, streams] : cases) {
    const Demuxed file(content);
    EXPECT_EQ(file.error, streams == kRefused ? KMP4FD_ERR_FORMAT : 0) << name;
    EXPECT_EQ(file.info.stream_count, std::max(streams, 0)) << name;
  }
}

TEST(Mp4Tags, AreReadInEachWritersForm) {
  for (const std::string ending : {"mp4", "mov", "3gp"}) {
    SCOPED_TRACE(ending);
    const MediaFile media(clip("tags." + ending));
    // The clips hold the same values, but the mov gives no artist, and no year either, which is
    // reported as -1.
    EXPECT_THAT(
        (std::vector{media.tag(KPIX_TAG_TITLE), media.tag(KPIX_TAG_ALBUM), media.tag(KPIX_TAG_GENRE),
                     media.tag(KPIX_TAG_ARTIST), media.tag(KPIX_TAG_DATE)}),
        ElementsAre("Title", "Album", "Genre", ending == "mov" ? "" : "Artist", "20360229T102030.000Z"));
    // The raw length exceeds the five letters of the title, by 3 in the 3gp file and by 2 in the
    // others, though tag() gives the letters alone.
    EXPECT_EQ(media.details.tags->text[KPIX_TAG_TITLE].length, ending == "3gp" ? 8 : 7);
    EXPECT_EQ(media.details.tags->year, ending == "mov" ? -1 : 2014);
  }
}

// Muxers write a creation time of 0 when they know none, as ffmpeg does unless it is told one.
TEST(Mp4Tags, ACreationTimeOfZeroGivesNoDate) {
  EXPECT_EQ(MediaFile(clip("plain.mp4")).tag(KPIX_TAG_DATE), "");
  // The seconds count from 1904, so 1 is already a date and only 0 means none. The last row is on
  // 29 February 2000, a leap day in a century year.
  for (const auto& [seconds, date] :
       {std::pair{0u, ""}, {1u, "19040101T000001.000Z"}, {3034670399u, "20000229T115959.000Z"}}) {
    Data file = movie(trak());
    const Data type = text("mvhd");
    // The creation time lies 8 bytes from the start of the type, behind the type itself and the
    // version and flags.
    std::ranges::copy(be(4, seconds), std::search(file.begin(), file.end(), type.begin(), type.end()) + 8);
    const MediaFile media(file);
    ASSERT_EQ(media.error, KPIX_OK);
    EXPECT_EQ(media.tag(KPIX_TAG_DATE), date) << seconds;
    // The tags exist even when there is no date to put in them.
    EXPECT_NE(media.details.tags, nullptr) << seconds;
  }
}

TEST(Mp4Tags, NumbersCoversAndVendorValues) {
  // The eight zero bytes take the place of the type and locale that precede the value in a data
  // box.
  const auto item = [](std::string_view type, const Data& value) {
    return box(type, box("data", Data(8) + value));
  };
  const Data png = hex("89504E47 0D0A1A0A 0000000D") + text("IHDR") + words({3, 2}) + Data(9) + be(4, 0) +
                   text("IDAT") + Data(20);
  // Genre numbers in gnre start at 1, so 0x12 is ID3 genre 17, Rock. The track item gives number 3
  // of 12. Of the three covers two are counted, and the aART item behind them gives no album
  // artist.
  const Data items = item("gnre", hex("0012")) + item("trkn", hex("0000 0003 000C")) +
                     item("disk", hex("0000 0002")) + item("cpil", {1}) + item("covr", png) +
                     item("covr", text("GIF89a") + Data(40)) + item("covr", Data(20)) +
                     item("aART", text("behind the end"));
  const Data vendor =
      full("kmta", box("list", box("kaut", hex("00000001 0105 0007")) + box("kcid", be(8, 1ull << 40))) +
                       box("krfr", hex("001E 0000")));
  // The tag's size 0E is 14: a frame header of 10 bytes, the encoding byte and the three letters.
  const Data id3 =
      text("ID3") + hex("0300 00 0000000E") + text("TALB") + hex("00000004 0000 00") + text("One");
  // Title sources compete here: the name box in the first udta loses to the titl box in the
  // second. The album comes from the ID3 tag, so values from several places have to end up in one
  // set of tags.
  MediaFile media(
      movie(box("udta", box("name", text("first"))) + full("meta", full("ID32", Data(2) + id3)) +
            box("udta", vendor + full("titl", hex("15C7 FEFF 0041")) + full("meta", box("ilst", items)))));
  ASSERT_EQ(media.error, KPIX_OK);
  const kpix_tags& tags = *media.details.tags;
  EXPECT_EQ(tags.text[KPIX_TAG_TITLE].encoding, KPIX_TEXT_UTF16BE);
  // The byte order mark is gone, and the length of 4 covers the letter and a two-byte terminator.
  // The explicit length keeps the zeros in the string.
  EXPECT_EQ(text_of(tags.text[KPIX_TAG_TITLE]), std::string("\0A\0\0", 4));
  EXPECT_EQ(media.tag(KPIX_TAG_GENRE), "Rock");
  EXPECT_EQ(media.tag(KPIX_TAG_ALBUM), "One");
  EXPECT_EQ(media.tag(KPIX_TAG_ALBUM_ARTIST), "");
  EXPECT_THAT(
      (std::array{tags.year, tags.track, tags.track_total, tags.disc, tags.compilation, tags.picture_count}),
      ElementsAre(-1, 3, 12, 2, 1, 2));
  EXPECT_EQ(tags.pictures[1].type, KPIX_PIC_UNKNOWN);
  // This movie has no track, so the first cover is given as the key frame, byte for byte.
  EXPECT_EQ(media.key_frame().data, png);
  const kmp4fd_vndtag& values = media.details.vendor;
  // In the kaut box the first four bytes give kaut, 0007 gives kaut_a and the low byte of 0105
  // gives kaut_b.
  EXPECT_THAT((std::array{values.kaut, values.kaut_a, values.kaut_b, values.krfr}), ElementsAre(1, 7, 5, 30));
  EXPECT_EQ(values.kcid, int64_t{1} << 40);
  // Without a vendor box kaut has this default and not 0.
  EXPECT_EQ(MediaFile(movie(trak())).details.vendor.kaut, 0x0522B7C3);
}

TEST(Mp4Tools, TimesDatesAndByteOrder) {
  // Times are cut to whole microseconds: a thirtieth of a second is 33333 of them, or 333330
  // units. The next line loses 6 units in the same way, and its input is so large that multiplying
  // before dividing would overflow 64 bits.
  EXPECT_EQ(kmp4f_conv_time(1, 30), 333330);
  EXPECT_EQ(kmp4f_conv_time(uint64_t{1} << 60, 10000000), (int64_t{1} << 60) - 6);
  EXPECT_EQ(kmp4f_conv_date_1970utc(2082844801), 1000);
  for (const auto& [seconds, expected] : {std::pair{0u, "19040101T000000.000Z"},
                                          {3034670399u, "20000229T115959.000Z"},
                                          {UINT32_MAX, "20400206T062815.000Z"}}) {
    char date[KMP4F_DATE_SIZE];
    kmp4f_conv_date(seconds, date);
    EXPECT_STREQ(date, expected);
  }
  Data bytes = hex("01 02 03 04 05 06 07");
  // The 2 counts values, not bytes, so four bytes are swapped in pairs. The 3 in the next call is
  // a width in bytes, and the last three bytes are reversed.
  kmp4f_conv_buf_u16(&bytes[0], 2);
  kmp4f_conv_u32_with_i(&bytes[4], 3);
  EXPECT_EQ(bytes, hex("02 01 04 03 07 06 05"));
}

TEST(Mp4Tools, ACallersOwnTableDrivesTheWalk) {
  const auto read_timescale = [](const kcmn_fal_ops* ops, void* file, const kmp4fd_box* header,
                                 void* context) {
    kmp4fd_rdbuf payload;
    uint32_t bits = 0;
    EXPECT_EQ(kmp4fd_rdbuf_init(&payload, static_cast<int>(header->payload), ops, file, 1), 0);
    // The version and flags are no longer in the payload here: 64 bits skip the creation and
    // modification times, and the next four bytes are the timescale.
    EXPECT_EQ(kmp4fd_rdbuf_bits(&payload, 64, nullptr), 0);
    EXPECT_EQ(kmp4fd_rdbuf_int32(&payload, static_cast<uint32_t*>(context)), 0);
    EXPECT_EQ(kmp4fd_rdbuf_read(&payload, nullptr, 600), 0);
    // 15 80 is 00010101 10000000 in bits. After the first three, the next six are 101011 and run
    // across the byte boundary. Seven bits are then left, so the request for 8 must fail.
    EXPECT_EQ(kmp4fd_rdbuf_bits(&payload, 3, nullptr) + kmp4fd_rdbuf_bits(&payload, 6, &bits), 0);
    EXPECT_EQ(bits, 0b101011u);
    EXPECT_EQ(kmp4fd_rdbuf_bits(&payload, 8, &bits), KMP4FD_ERR_FAIL);
    kmp4fd_rdbuf_deinit(&payload);
    return 0;
  };
  // The moov entry has no function of its own but is needed for the walk to reach the mvhd inside
  // it.
  const kmp4fd_handler table[] = {{fourcc_le("mvhd"), 1, 1, read_timescale},
                                  {fourcc_le("moov"), 0, 0, nullptr}};
  MemoryFile file(box("moov", full("mvhd", words({0, 0, 600}) + Data(600) + hex("15 80"))));
  void* open = file.ops.open(&file.ops, KCMN_FAL_READ);
  uint32_t timescale = 0;
  EXPECT_EQ(kmp4fd_parse(table, 2, nullptr, 0, &file.ops, open, &timescale), KMP4FD_PARSE_DONE);
  EXPECT_EQ(timescale, 600u);
  file.ops.close(open);
}

TEST(Mp4Tools, AddToAnOpenHandle) {
  Demuxed file(movie(trak({.entries = {video_entry("avc1", avcc())}}) + box("udta", box("free"))));
  const Data format = file.format();
  ASSERT_EQ(kmp4fd_sh_append(file.demuxer, kmp4fd_sh_at(file.demuxer, 0)), 0);
  // Clearing the original after the append shows that the new stream owns its data: stream 1 must
  // still give the same format.
  kmp4fd_sh_deinit(kmp4fd_sh_at(file.demuxer, 0));
  EXPECT_EQ(kmp4fd_sh_valid(file.demuxer, kmp4fd_sh_at(file.demuxer, 0)), KMP4FD_ERR_FAIL);
  file.switch_to(1);
  EXPECT_EQ(file.format(), format);

  // The buffer has exactly the room that the content of the udta box needs, one empty box of 8
  // bytes.
  Data user_data(8);
  int length = 0;
  EXPECT_EQ(kmp4fd_get_udta(file.demuxer, user_data.data(), &length), 0);
  EXPECT_EQ(user_data, box("free"));

  const Data vendor = Data(4) + box("kwtr", be(4, 5));
  kmp4fd_vndtag values;
  kmp4fd_get_vndtags(file.demuxer, vendor.data(), std::ssize(vendor));
  EXPECT_EQ(kmp4fd_get_info_vndtag(file.demuxer, &values), 0);
  EXPECT_EQ(values.kwtr, 5);

  // The six bytes in front are the version, flags and language of an ID32 box. The size 0C covers
  // a frame header of 10 bytes, the encoding byte and the digit 7.
  const Data id3 =
      Data(6) + text("ID3") + hex("03 00 00 0000000C") + text("TRCK") + hex("00000002 0000 00 37");
  EXPECT_EQ(kmp4fd_parse_id3v2(file.demuxer, id3.data(), std::ssize(id3)), 0);
  EXPECT_EQ(file.info.tags->track, 7);
}

TEST(Mp4Tools, ATableIsReadInSequenceFromAnyEntry) {
  MemoryFile file(words({9, 10, 11, 12}));
  // The offset of 4 steps over the 9, so entries 0 to 2 are 10, 11 and 12, and 3 is the first
  // index refused.
  const kmp4fd_tbl_desc desc = {.count = 3, .offset = 4, .entry_size = 4, .convert = kmp4f_conv_u32};
  kmp4fd_tbl table;
  uint32_t entries[2] = {};
  ASSERT_EQ(kmp4fd_tbl_init(&table, &file.ops, &desc), 0);
  EXPECT_EQ(kmp4fd_tbl_seek(&table, 3), KMP4FD_ERR_FAIL);
  EXPECT_EQ(kmp4fd_tbl_seek(&table, 1), 0);
  // The last argument is the index of the entry wanted, which continues from the seek: 1, then 2.
  // Asking for 3 reports the end rather than a failure.
  for (const int i : {0, 1}) EXPECT_EQ(kmp4fd_tbl_next(&table, &entries[i], 1 + i), 0);
  EXPECT_THAT(entries, ElementsAre(11, 12));
  EXPECT_EQ(kmp4fd_tbl_next(&table, entries, 3), KPIX_PARSER_END);
  kmp4fd_tbl_deinit(&table);
}

}  // namespace
}  // namespace kpix::test
