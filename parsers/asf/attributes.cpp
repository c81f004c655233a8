// Tags: Advanced Systems Format, 3.10, 3.11, 4.7 and 4.8.
#include "parsers/asf/header.hpp"

namespace kpix::asf {
namespace {

// Turns the attributes of an ASF header into tags. The two attribute lists differ in how a record
// is laid out, so read_attributes() takes a reader function for it and hands the resulting
// Attribute to store(). That matches the name against the tables and files the value as text,
// number or picture. The plain content description goes straight to store_text().
constexpr uint16_t kStringType = 0;
constexpr size_t kMaxNumberText = 255;

struct Attribute {
  Bytes name;
  uint16_t type;
  Bytes value;
};

// The array length fits the longest name, 22 characters and the NUL.
constexpr struct {
  char name[23];
  kpix_tag_field field;
} kTexts[] = {{"WM/AlbumTitle", KPIX_TAG_ALBUM},
              {"WM/AlbumArtist", KPIX_TAG_ALBUM_ARTIST},
              {"WM/Genre", KPIX_TAG_GENRE},
              {"WM/Composer", KPIX_TAG_COMPOSER},
              {"WM/Writer", KPIX_TAG_LYRICIST},
              {"WM/OriginalLyricist", KPIX_TAG_AUTHOR},
              {"WM/OriginalReleaseYear", KPIX_TAG_DATE}};

constexpr struct {
  char name[15];
  int32_t kpix_tags::*field;
} kNumbers[] = {
    {"WM/Year", &kpix_tags::year}, {"WM/TrackNumber", &kpix_tags::track}, {"WM/PartOfSet", &kpix_tags::disc}};

bool is_named(const Attribute& attribute, const char* name) {
  ByteReader units(attribute.name);
  for (; *name; ++name) {
    if (units.le16() != *name) return false;
  }
  // A missing unit reads as 0, so a name matches with or without its terminator.
  return units.le16() == 0;
}

// False for a value too long to be a number.
bool read_number(const Attribute& attribute, int32_t& number) {
  // A binary value of more than 4 bytes is refused, and the field keeps what it had.
  if (attribute.value.size() > (attribute.type == kStringType ? kMaxNumberText : sizeof number)) return false;
  number = 0;
  if (attribute.type != kStringType) {
    copy_bytes(&number, attribute.value);
    return true;
  }
  // Takes the low byte of each UTF-16 unit and skips the high one. "3/12" gives 3, text without
  // leading digits gives 0, and a number that is too large stops at the int32_t limit.
  for (ByteReader text(attribute.value); text.peek() >= '0' && text.peek() <= '9'; text.skip(1)) {
    number = saturate<int32_t>(int64_t{number} * 10 + (text.u8() - '0'));
  }
  return true;
}

// The picture ends the value, behind its MIME type and description.
bool add_cover(ByteReader value, TagStore& tags) {
  value.skip(1);
  const uint32_t size = value.le32();
  return size > 0 && size <= value.remaining() && tags.add_picture_view(value.rest().last(size));
}

bool store_text(Header& header, kpix_tag_field field, Bytes text) {
  header.has_tags = true;
  // Empty text counts as success, so false means that set_text() failed.
  return text.empty() || header.tags.set_text(field, KPIX_TEXT_UTF16LE, text);
}

// Numbers and pictures that cannot be used are passed over; a text that cannot be stored ends the
// reading.
bool store(const Attribute& attribute, Header& header) {
  for (const auto& text : kTexts) {
    if (is_named(attribute, text.name)) return store_text(header, text.field, attribute.value);
  }
  for (const auto& number : kNumbers) {
    if (is_named(attribute, number.name)) {
      header.has_tags |= read_number(attribute, header.tags.*number.field);
    }
  }
  if (is_named(attribute, "WM/Picture")) {
    header.has_tags |= add_cover(ByteReader(attribute.value), header.tags);
  }
  return true;
}

Attribute read_descriptor(ByteReader& body) {
  // Braced initialisers are evaluated from left to right, which keeps these reads in file order.
  return {.name = body.take(body.le16()), .type = body.le16(), .value = body.take(body.le16())};
}

Attribute read_record(ByteReader& body) {
  body.skip(2 * sizeof(uint16_t));  // language and stream
  // Both sizes and the type come before the name, so they are held until the name and value are
  // taken.
  const uint16_t name_size = body.le16();
  const uint16_t type = body.le16();
  const uint32_t value_size = body.le32();
  return {.name = body.take(name_size), .type = type, .value = body.take(value_size)};
}

bool read_attributes(ByteReader body, Attribute (*read)(ByteReader&), Header& header) {
  for (int left = body.le16(); left > 0; --left) {
    const Attribute attribute = read(body);
    // A record that is cut short is dropped, while those before it stay and the result is still
    // true.
    if (!body.ok()) break;
    if (!store(attribute, header)) return false;
  }
  return true;
}

}  // namespace

bool read_content_description(ByteReader body, Header& header) {
  const uint16_t title_size = body.le16();
  const uint16_t author_size = body.le16();
  body.skip(3 * sizeof(uint16_t));  // the sizes of the rights notice, the description and the rating
  return store_text(header, KPIX_TAG_TITLE, body.take(title_size)) &&
         store_text(header, KPIX_TAG_ARTIST, body.take(author_size)) && body.ok();
}

bool read_extended_content_description(ByteReader body, Header& header) {
  return read_attributes(body, read_descriptor, header);
}

bool read_metadata(ByteReader body, Header& header) { return read_attributes(body, read_record, header); }

}  // namespace kpix::asf
