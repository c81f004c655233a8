/*
 * Checks the ID3 readers on tags built byte by byte, then on real files against ffprobe. The small
 * builders nest: content goes into a frame, frames into a tag, and Read parses the tag into the
 * TagStore it derives from. Read also checks that the reader stops exactly at the audio after the
 * tag. For the real files, texts are first converted to the form ffprobe prints, and covers are
 * compared by hash.
 */
#include "parsers/tags/id3.hpp"

#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

// Puts seven bits in each byte: 200 becomes 00 00 01 48. Only the two low bytes are handled, so
// the size must stay below 16384.
Data synchsafe(size_t size) { return be(4, (size >> 7) << 8 | (size & 0x7F)); }

Data frame(int version, const char* id, const Data& content, int flags = 0) {
  // Version 2 has three-letter ids, a three-byte size and no flags, so the flags argument is
  // ignored there.
  if (version == 2) return text(id) + be(3, content.size()) + content;
  return text(id) + (version == 3 ? be(4, content.size()) : synchsafe(content.size())) + be(2, flags) +
         content;
}

Data tag(int version, const Data& body, int flags = 0) {
  // The two bytes written for the flags are the revision, 0 here, and the flag byte itself.
  return text("ID3") + be(1, version) + be(2, flags) + synchsafe(body.size()) + body;
}

Data latin1(const char* characters) { return hex("00") + text(characters); }

struct Read : TagStore {
  explicit Read(const Data& bytes) {
    set_numbers_unknown();
    MemoryFile file(bytes + test::text("audio"));
    FileReader reader;
    EXPECT_TRUE(reader.open(file.ops) && read_id3v2(reader, *this));
    EXPECT_EQ(reader.position(), std::ssize(bytes));
  }
};

TEST(Id3v2, FindsTheTitleInEveryLayout) {
  const Data plain = latin1("A\xFF\xE0"), unsynchronised = hex("00 41 FF 00 E0");
  // Each case must give the same title by a different route. The first title wins over a later
  // one, and compressed or encrypted frames are passed over. An extended header's size of 6 leaves
  // out its own four bytes in version 3 but includes them in version 4, hence six bytes after it
  // in one case and two in the other. With the whole tag unsynchronised, the frame size is 4
  // although five bytes are stored, as the zero after FF is not counted. The 07 is a group byte
  // before the content.
  const Data cases[] = {
      tag(2, frame(2, "TT2", plain)),
      tag(3, frame(3, "PRIV", Data(200)) + frame(3, "TIT2", plain) + frame(3, "TIT2", latin1("later")) +
                 Data(20)),
      tag(4, frame(4, "PRIV", Data(200)) + frame(4, "TIT2", plain)),
      tag(4, frame(3, "PRIV", Data(200)) + frame(4, "TIT2", plain)),  // a size that is not synchsafe
      tag(3, be(4, 6) + Data(6) + frame(3, "TIT2", plain), 0x40),
      tag(4, synchsafe(6) + hex("01 00") + frame(4, "TIT2", plain), 0x40),
      tag(3, text("TIT2") + be(4, 4) + be(2, 0) + unsynchronised, 0x80),
      tag(4, frame(4, "TIT2", hex("07") + synchsafe(4) + unsynchronised, 0x43)),
      tag(3, frame(3, "TIT2", latin1("packed"), 0x80) + frame(3, "TIT2", hex("07") + plain, 0x20)),
      tag(4, frame(4, "TIT2", latin1("secret"), 0x04) + frame(4, "TIT2", plain)),
  };
  for (const Data& bytes : cases)
    EXPECT_EQ(text_of(Read(bytes).text[KPIX_TAG_TITLE]), "A\xFF\xE0") << &bytes - cases;
}

TEST(Id3v2, ReadsTextsAndNumbersInEveryEncoding) {
  const std::tuple<Data, int, size_t> cases[] = {
      {latin1("5/12"), 700, 4},
      {hex("03 EFBBBF") + text("5/12"), 703, 4},
      {hex("01 FFFE 3500 2F00 3100 3200"), 701, 8},
      {hex("01 FEFF 0035 002F 0031 0032"), 702, 8},
      {hex("02 0035 002F 0031 0032"), 702, 8},
  };
  for (const auto& [content, encoding, length] : cases) {
    // The second track frame must replace the number from the first, unlike a repeated title,
    // where the first stays.
    const Read tags(
        tag(4, frame(4, "TRCK", latin1("1")) + frame(4, "TRCK", content) + frame(4, "TALB", content)));
    EXPECT_EQ(std::pair(tags.track, tags.track_total), std::pair(5, 12));
    EXPECT_EQ(tags.text[KPIX_TAG_ALBUM].encoding, encoding);
    // The text kept is the end of the content, without the encoding byte and any byte order mark.
    EXPECT_EQ(text(text_of(tags.text[KPIX_TAG_ALBUM])), Data(content.end() - length, content.end()));
  }
}

TEST(Id3v2, NamesNumberedGenres) {
  // Only a number in parentheses is looked up. The names end at 147, so 148 gives an empty genre,
  // and a bare 17 stays as text.
  for (const auto& [stored, genre] :
       {std::pair("(17)", "Rock"), {"(147)", "Synthpop"}, {"(148)", ""}, {"17", "17"}}) {
    EXPECT_EQ(text_of(Read(tag(3, frame(3, "TCON", latin1(stored)))).text[KPIX_TAG_GENRE]), genre);
  }
}

TEST(Id3v2, KeepsOnlyWholeKnownPictures) {
  const auto picture = [](const Data& rest) {
    return frame(3, "APIC", hex("01") + text("image/x") + hex("00 03") + rest);
  };
  // The descriptions are UTF-16, so only an aligned pair of zeros ends one. In 4100 0042 0000 the
  // zeros in the middle belong to two different characters, and the image starts after the last
  // pair. The picture without a terminator is dropped.
  Data body = picture(hex("0000") + text("RIFF")) + picture(text("BM no terminator")) +
              picture(hex("4100 0042 0000") + text("GIF8"));
  // With the RIFF picture already in the first slot, these sixteen cannot all fit in a store of
  // 16.
  for (int i = 0; i < 16; ++i) body = body + picture(hex("0000 FFD8"));
  const Read tags(tag(3, body));
  EXPECT_EQ(tags.picture_count, 16);
  // The MIME type "image/x" names no real format, so the type has to come from the image's first
  // bytes.
  EXPECT_EQ(tags.pictures[0].type, 502);
  EXPECT_EQ(tags.pictures[0].size, 4);
  EXPECT_EQ(tags.pictures[1].type, 501);
}

TEST(Id3v1, FillsWhatIsUnknown) {
  const auto field = [](const char* value, size_t size) {
    return text(value) + Data(size - std::strlen(value));
  };
  // The 128 bytes end with a zero, the track 7 and the genre 0x11, which is 17, Rock. The artist
  // fills its 30 bytes with no terminator.
  MemoryFile file(text("audio") + text("TAG") + field("Title ", 30) + text(std::string(30, 'a')) +
                  field("", 30) + text("1999") + Data(29) + hex("07 11"));
  FileReader reader;
  TagStore tags;
  tags.set_numbers_unknown();
  ASSERT_TRUE(reader.open(file.ops) && read_id3v1(reader, tags));
  EXPECT_EQ(text_of(tags.text[KPIX_TAG_TITLE]), "Title ");
  EXPECT_EQ(tags.text[KPIX_TAG_ARTIST].length, 30);
  EXPECT_EQ(text_of(tags.text[KPIX_TAG_GENRE]), "Rock");
  EXPECT_EQ(std::pair(tags.year, tags.track), std::pair(1999, 7));
}

// A tag's text as ffprobe prints it: in UTF-8, and of several values the first, which ends at a terminator.
std::string utf8_of(const kpix_tag_text& text) {
  const std::string stored = text_of(text);
  std::string utf8;
  const auto append = [&](uint32_t c) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
  };
  if (text.encoding == KPIX_TEXT_UTF8) {
    utf8 = stored;
  } else if (text.encoding == KPIX_TEXT_LATIN1) {
    // Without the cast, a signed char above 0x7F would turn into a huge code point.
    for (const char c : stored) append(static_cast<uint8_t>(c));
  } else {  // UTF-16 outside the surrogates, which no title here uses
    ByteReader units(bytes_of(stored));
    while (units.remaining() >= 2) append(text.encoding == KPIX_TEXT_UTF16LE ? units.le16() : units.be16());
  }
  // The cut comes after the conversion because in UTF-16 even a plain letter contains a zero byte.
  return utf8.substr(0, utf8.find('\0'));
}

// ffprobe prints a version 1 tag's bytes as they stand, and each that is not UTF-8 as U+FFFD.
std::string as_code_page(const std::string& latin1_as_utf8) {
  std::string shown;
  for (size_t i = 0; i < latin1_as_utf8.size(); ++i) {
    const bool ascii = static_cast<uint8_t>(latin1_as_utf8[i]) < 0x80;
    shown += ascii ? latin1_as_utf8.substr(i, 1) : "\xEF\xBF\xBD";
    // A Latin-1 character above 0x7F takes two bytes in UTF-8, so the second is skipped and one
    // stored byte gives one U+FFFD.
    i += ascii ? 0 : 1;
  }
  return shown;
}

TEST(Id3, RealFilesAgreeWithFfprobe) {
  KPIX_NEEDS_CORPUS();
  for (const char* name : {"id3_many_covers", "id3v22_three_covers", "id3v23_cover", "id3v24_two_covers",
                           "sample_v2_3_ext_header", "sample_v2_4_unsynch", "id3v1_cp1251"}) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path("audio/" + std::string(name) + ".mp3");
    const MediaFile file(read_file(path));
    ASSERT_EQ(file.error, KPIX_OK);
    const bool version_1 = !has_text(file.file->data, "ID3");
    for (const auto& [field, key] :
         {std::pair(KPIX_TAG_TITLE, "title"), {KPIX_TAG_ARTIST, "artist"}, {KPIX_TAG_ALBUM, "album"}}) {
      const auto expected = ffprobe(path, std::string("-show_entries format_tags=") + key);
      const std::string found = utf8_of(file.details.tags->text[field]);
      EXPECT_EQ(version_1 ? as_code_page(found) : found, expected.empty() ? "" : expected[0]) << key;
    }
    auto expected = ffprobe(path, "-select_streams v -show_entries packet=data_hash -show_data_hash MD5");
    // The store has a fixed number of picture slots, so covers beyond it are left out of the
    // comparison.
    expected.resize(std::min<size_t>(expected.size(), KPIX_TAG_PICTURES));
    std::vector<std::string> covers;
    for (const kpix_tag_pic& cover : std::span(file.details.tags->pictures, file.details.tags->picture_count))
      covers.push_back("MD5:" + md5(Data(cover.data, cover.data + cover.size)));
    EXPECT_EQ(covers, expected);
  }
}

}  // namespace
}  // namespace kpix::test
