/*
 * Builds DSDIFF files in memory, chunk inside chunk, and checks what the parser reports about them
 * and which sound it hands out. The small builders nest: properties and sound make the content,
 * and form() wraps it with the version in front. Most tests open the result through the Dsdiff
 * alias, which ties the parser's functions to the shared audio helper; one also goes through
 * MediaFile to see the details a caller gets. Damaged files are made by leaving out, reordering or
 * missizing one chunk.
 */
#include "parsers/dsdiff/kdfffd.h"
#include "tests/support/audio_file.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

using Dsdiff = AudioFile<kdfffd_info, kdfffd_create, kdfffd_delete, kdfffd_get_frm, kdfffd_seek>;

Data chunk(const char* id, const Data& body) {
  // The size leaves out the padding byte: a body of 5 bytes states 5 and takes 4 + 8 + 6 bytes.
  return text(id) + be(8, body.size()) + body + Data(body.size() % 2);
}
// Adds no padding, so a caller that puts more data after an odd text has to pad it.
Data counted(std::string_view characters) { return be(4, characters.size()) + text(characters); }
Data form(const Data& chunks) {
  return chunk("FRM8", text("DSD ") + chunk("FVER", hex("01 05 00 00")) + chunks);
}

// 10000 bytes a second in stereo. The compression's name makes that property's size odd.
Data properties(const char* compression = "DSD ", int channels = 2, int rate = 40000) {
  return chunk("PROP", text("SND ") + chunk("fs  ", be(4, rate)) +
                           chunk("CHNL", be(2, channels) + Data(4 * channels, 'C')) +
                           chunk("ABSS", be(2, 1) + hex("02 03") + be(4, 4)) + chunk("LSCO", be(2, 5)) +
                           chunk("CMPR", text(compression) + hex("02") + text("no")));
}
// 25000 bytes at 10000 a second are the 2500 ms expected below.
Data plain(const Data& sound = Data(25000)) { return properties() + chunk("DSD ", sound); }
Data compressed(const Data& frames) {
  // The length comes from the stated 150 frames at 75 a second, 2000 ms, however few frames really
  // follow.
  return properties("DST ") + chunk("DST ", chunk("FRTE", be(4, 150) + be(2, 75)) + frames);
}
Data comment(int year, std::string_view words) {
  return be(2, year) + Data(8) + counted(words) + Data(words.size() % 2);
}

TEST(Dsdiff, WalksItsChunks) {
  const Data frames = chunk("DSTF", Data(3)) + chunk("DSTC", Data(4)) + chunk("DSTF", Data(6));
  const struct {
    const char* name;
    Data file;
    int error, milliseconds;
  } cases[] = {
      {"plain", form(plain()), 0, 2500},
      {"cut short", first_bytes(form(plain()), 1000), 0, 2500},
      {"no rate", form(properties("DSD ", 2, 0) + chunk("DSD ", Data(2))), 0, 0},
      {"DST with an index", form(compressed(frames) + chunk("DSTI", Data(24))), 0, 2000},
      {"ids inside an unknown chunk", form(plain() + chunk("ID3 ", text("PROP") + Data(9))), 0, 2500},
      {"empty", {}, -5},
      {"no chunk", chunk("FRM8", text("DSD ")), -4},
      {"no version", chunk("FRM8", text("DSD ") + plain()), -3},
      {"sound comes late", form(properties() + chunk("COMT", Data(2)) + chunk("DSD ", Data(2))), -3},
      {"sound of the other kind", form(properties() + chunk("DST ", {})), -3},
      {"unknown frame", form(compressed(chunk("DSTX", Data(2)))), -3},
      {"frame beyond its chunk", form(compressed(text("DSTF") + be(8, UINT64_MAX))), -5},
      {"comment beyond its chunk", form(plain() + chunk("COMT", be(2, 1)) + chunk("MANF", Data(20))), -5},
      {"3 channels", form(properties("DSD ", 3)), -6},
      {"high rate", form(properties("DSD ", 2, 11289601)), -6},
  };
  for (const auto& [name, content, error, milliseconds] : cases) {
    const Dsdiff file(content);
    EXPECT_EQ(std::tuple(file.error, file.info.duration), std::tuple(error, ms(milliseconds))) << name;
  }
  // A duration given on opening replaces the 2500 ms worked out from the sound.
  EXPECT_EQ(Dsdiff(cases[0].file, 7).info.duration, 7);
  Dsdiff::check_failures(cases[0].file, -2);
}

TEST(Dsdiff, KeepsWhatTheOptionalChunksSay) {
  // Where something is repeated the last one counts: the comment of 2001 with its 5 characters,
  // and "Title" over "Old". The odd texts ahead of them check that padding is passed over.
  const Data content = form(
      plain() + chunk("COMT", be(2, 3) + comment(1999, "even") + comment(0, "odd") + comment(2001, "last.")) +
      chunk("MANF", Data(7, 1)) +
      chunk("DIIN", chunk("EMID", text("xyz")) + chunk("DITI", counted("Old")) +
                        chunk("MARK", Data(18) + counted("m")) + chunk("DIAR", counted("Artist")) +
                        chunk("DITI", counted("Title")) + chunk("ELSE", Data(2))));
  const Dsdiff dff(content);
  const kdfffd_info& info = dff.info;
  EXPECT_EQ(
      std::tuple(info.version[1], info.start_seconds, info.start_samples, info.loudspeaker_configuration,
                 info.comment_year, info.comment_text_count, info.edited_master_id[1]),
      std::tuple(5, 3, 4u, 5, 2001, 5u, 'y'));
  const MediaFile file(content);
  EXPECT_EQ(std::tuple(file.details.media_type, file.details.aud[0].codec_id, file.tag(KPIX_TAG_TITLE),
                       file.tag(KPIX_TAG_ARTIST)),
            std::tuple(2013, 335, "Title", "Artist"));
}

TEST(Dsdiff, HandsOutBlocksAsDsfHasThem) {
  Dsdiff dff(form(plain(repeated(hex("01 F0"), 10000) + hex("C4 02")) + chunk("MANF", Data(8, 1))));
  const AudioFrame first = dff.read(8192);
  // The file alternates left and right bytes, first bit highest. The output has 4096 bytes for
  // each channel with the bits reversed, so 01 becomes 80 and F0 becomes 0F.
  EXPECT_EQ(std::tuple(first.result, first.data), std::tuple(0, Data(4096, 0x80) + Data(4096, 0x0F)));

  EXPECT_EQ(dff.seek(ms(2500)), ms(2500));
  // Filled with FF to show that the parser itself writes the zeros after the last sound. length
  // counts just the 2 real bytes, and the result 1 marks the end.
  Data last(8192, 0xFF);
  int length = 0;
  EXPECT_EQ(kdfffd_get_frm(dff.handle, last.data(), 0, &length, nullptr, nullptr), 1);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(last, hex("23") + Data(4095) + hex("40") + Data(4095));
}

}  // namespace
}  // namespace kpix::test
