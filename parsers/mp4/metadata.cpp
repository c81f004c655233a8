// Tags from user data: iTunes items, 3GPP boxes (3GPP TS 26.244, 8.2), QuickTime texts and embedded ID3.
#include "parsers/mp4/boxes.hpp"
#include "parsers/tags/id3.hpp"

namespace kpix::mp4 {
namespace {

// A type whose first character is the copyright sign.
constexpr uint32_t marked(const char (&text)[4]) {
  const char type[] = {'\xA9', text[0], text[1], text[2], '\0'};
  return fourcc_le(type);
}

constexpr size_t kLanguageSize = 2;

Bytes after(Bytes bytes, size_t count) { return ByteReader(bytes).at(count).rest(); }

// A box in memory.
struct Item {
  static constexpr size_t kDataHeaderSize = 16;  // size, "data", type and locale

  // The next of a list, which is not moved; nothing when that is malformed.
  static std::optional<Item> peek(ByteReader list) {
    const uint32_t size = list.be32();
    // A stated size below the 8 bytes of the header wraps around to a huge count, which take()
    // cannot give, so such a box counts as malformed. The type has to be read ahead of the
    // payload, and members are initialized in order.
    const Item item = {.type = list.le32(), .payload = list.take(uint64_t{size} - kBoxHeaderSize)};
    return list.ok() ? std::optional(item) : std::nullopt;
  }

  size_t size() const { return kBoxHeaderSize + payload.size(); }
  bool has_data() const { return payload.size() >= kDataHeaderSize && has_text(payload, "data", 4); }
  uint32_t data_type() const { return ByteReader(payload).at(kBoxHeaderSize).be32(); }
  Bytes data() const { return after(payload, kDataHeaderSize); }
  Bytes asset_text() const { return after(payload, kVersionAndFlagsSize + kLanguageSize); }

  uint32_t type;
  Bytes payload;
};

// The length of a text from user data counts the two zero bytes behind it.
void set_text(TagStore& tags, kpix_tag_field field, Bytes text, int encoding = KPIX_TEXT_UTF8) {
  if (tags.set_text(field, encoding, text)) tags.text[field].length += 2;
}

void offer_asset_text(TagStore& tags, kpix_tag_field field, const Item& item) {
  if (tags.has_text(field) || item.payload.size() < kVersionAndFlagsSize + kLanguageSize) return;
  ByteReader text(item.asset_text());
  int encoding = KPIX_TEXT_UTF8;
  // A byte-order mark picks the encoding and is dropped from the text; without one the text is
  // taken as UTF-8.
  if (text.accept("\xFF\xFE")) {
    encoding = KPIX_TEXT_UTF16LE;
  } else if (text.accept("\xFE\xFF")) {
    encoding = KPIX_TEXT_UTF16BE;
  }
  set_text(tags, field, text.rest(), encoding);
}

// The value of a "data" box, or a QuickTime text behind its length and language, or else `bare`.
void offer_item_text(TagStore& tags, kpix_tag_field field, const Item& item, Bytes bare) {
  if (tags.has_text(field)) return;
  ByteReader quicktime(item.payload);
  const size_t length = quicktime.be16();
  quicktime.skip(kLanguageSize);
  if (item.has_data()) return set_text(tags, field, item.data());
  // The stated length has to match exactly: a payload of 9 bytes that begins with 00 05 leaves 5
  // behind length and language, and these are the text.
  set_text(tags, field, quicktime.ok() && length == quicktime.remaining() ? quicktime.rest() : bare);
}

void read_album_asset(TagStore& tags, const Item& item) {
  if (tags.has_text(KPIX_TAG_ALBUM)) return;
  offer_asset_text(tags, KPIX_TAG_ALBUM, item);
  // A track number may follow the zero that ends the text: 41 62 00 07 gives track 7, while 41 62
  // 00 ends in 0 and leaves the track as it was.
  if (const Bytes text = item.asset_text(); !text.empty() && text.back() != 0) tags.track = text.back();
}

void read_genre(TagStore& tags, const Item& item) {
  constexpr uint32_t kListedGenres = 148;
  if (tags.has_text(KPIX_TAG_GENRE)) return;
  if (!item.has_data()) return offer_asset_text(tags, KPIX_TAG_GENRE, item);
  if (item.data_type() != 0) return set_text(tags, KPIX_TAG_GENRE, item.data());
  uint32_t number = 0;
  for (const uint8_t byte : item.data()) number = number << 8 | byte;
  // Numbers here start at 1, the ID3 list at 0: bytes 00 12 make 18, which looks up 17, Rock.
  if (number < 1 || number > kListedGenres) return;
  if (tags.set_text(KPIX_TAG_GENRE, KPIX_TEXT_LATIN1, bytes_of(id3_genre(number - 1)))) {
    // A Latin-1 name counts one zero byte, where set_text() counts two.
    ++tags.text[KPIX_TAG_GENRE].length;
  }
}

int leading_number(Bytes text) {
  int64_t number = 0;
  for (const uint8_t digit : text) {
    if (digit < '0' || digit > '9') break;
    // Capped after each digit, so the next multiplication by 10 cannot overflow 64 bits.
    // "2014-05-01" gives 2014, and a text without a leading digit gives 0.
    number = saturate<int>(number * 10 + (digit - '0'));
  }
  return static_cast<int>(number);
}

int cover_type(Bytes cover) {
  constexpr std::string_view kJpegMarkers = "\xFE\xC0\xC2\xC4\xDA\xDB\xDD";
  constexpr int kApplicationMarkers = 0xE0;
  // Two letters alone would match many other bytes, so the zeros of the reserved field at 6 are
  // asked for as well.
  if (has_text(cover, "BM") && has_text(cover, "\0\0", 6)) return KPIX_PIC_BMP;
  if (has_text(cover, "\x89PNG\r\n\x1A\n")) return KPIX_PIC_PNG;
  const uint8_t marker = ByteReader(cover).peek(3);
  const bool usual_marker = (marker & 0xF0) == kApplicationMarkers ||
                            kJpegMarkers.find(static_cast<char>(marker)) != kJpegMarkers.npos;
  return has_text(cover, "\xFF\xD8\xFF") && usual_marker ? KPIX_PIC_JPEG : KPIX_PIC_UNKNOWN;
}

// False for one that is too short to be a picture.
bool read_cover(TagStore& tags, Bytes cover) {
  constexpr size_t kSmallestCover = 32;
  // With the list full the cover is dropped, and true lets the walk go on to the other items.
  if (!tags.has_room_for_picture()) return true;
  if (cover.size() < kSmallestCover) return false;
  tags.add_picture_view(cover);
  tags.pictures[tags.picture_count - 1].type = cover_type(cover);
  return true;
}

void read_number(ByteReader value, int32_t& field) {
  if (const uint16_t number = value.be16(); value.ok()) field = number;
}

// The items that exist only with a "data" box. False ends the walk.
bool read_data_item(TagStore& tags, const Item& item) {
  const ByteReader value(item.data());
  switch (item.type) {
    case fourcc_le("perf"):
    case marked("ART"):
      // Several kinds of item can name the artist, and the first wins; the texts below are set
      // without that check.
      if (!tags.has_text(KPIX_TAG_ARTIST)) set_text(tags, KPIX_TAG_ARTIST, item.data());
      break;
    case fourcc_le("aART"): set_text(tags, KPIX_TAG_ALBUM_ARTIST, item.data()); break;
    case marked("com"): set_text(tags, KPIX_TAG_COMPOSER, item.data()); break;
    case marked("wrt"): set_text(tags, KPIX_TAG_LYRICIST, item.data()); break;
    case marked("day"): tags.year = leading_number(item.data()); break;
    case fourcc_le("trkn"):
      // The value 00 00 00 03 00 0C gives track 3 of 12.
      read_number(value.at(2), tags.track);
      read_number(value.at(4), tags.track_total);
      break;
    case fourcc_le("disk"): read_number(value.at(2), tags.disc); break;
    case fourcc_le("cpil"):
      if (!value.empty()) tags.compilation = value.peek();
      break;
    // The one item here that can end the whole walk, when the cover is too short.
    case fourcc_le("covr"): return read_cover(tags, item.data());
  }
  return true;
}

bool read_id3_box(TagStore& tags, Bytes payload) {
  return read_embedded_id3v2(after(payload, kVersionAndFlagsSize + kLanguageSize), tags);
}

void read_kaut(ByteReader value, kmp4fd_vndtag& vendor) {
  vendor.kaut = static_cast<int32_t>(value.be32());
  // Pairs of a key and its setting: a repeated key takes the last, other keys are passed over, and
  // a single byte at the end is ignored.
  while (value.remaining() >= 2) {
    const uint8_t key = value.u8();
    const uint8_t setting = value.u8();
    if (key == 0) vendor.kaut_a = setting;
    if (key == 1) vendor.kaut_b = setting;
  }
}

void read_vendor_items(Bytes payload, kmp4fd_vndtag& vendor) {
  for (ByteReader list(after(payload, kVersionAndFlagsSize)); list.remaining() >= kBoxHeaderSize;) {
    const uint32_t size = list.be32();
    const uint32_t type = list.le32();
    // Of a type outside these six only the header is consumed, so its contents come next in the
    // same loop, with no recursion and no use of its size.
    if (!is_one_of(type, {fourcc_le("kcid"), fourcc_le("kclk"), fourcc_le("krfr"), fourcc_le("kwtr"),
                          fourcc_le("kaut"), fourcc_le("kvss")})) {
      continue;  // any other is a list of these
    }
    // Cuts the whole value out of the list, so a box read in part or, like "kvss", not at all is
    // still passed in full.
    ByteReader value = list.sub(uint64_t{size} - kBoxHeaderSize);
    if (!value.ok()) return;
    switch (type) {
      case fourcc_le("kcid"): vendor.kcid = static_cast<int64_t>(value.be64()); break;
      case fourcc_le("kclk"): vendor.kclk = static_cast<int64_t>(value.be64()); break;
      case fourcc_le("krfr"): vendor.krfr = value.be16(); break;
      case fourcc_le("kwtr"): vendor.kwtr = static_cast<int32_t>(value.be32()); break;
      case fourcc_le("kaut"): read_kaut(value, vendor); break;
    }
  }
}

bool read_item(Demuxer& demuxer, const Item& item) {
  TagStore& tags = demuxer.tags;
  switch (item.type) {
    case marked("nam"): offer_item_text(tags, KPIX_TAG_TITLE, item, item.payload); break;
    case marked("alb"): offer_item_text(tags, KPIX_TAG_ALBUM, item, item.asset_text()); break;
    case marked("gen"): offer_item_text(tags, KPIX_TAG_GENRE, item, item.asset_text()); break;
    case fourcc_le("titl"): offer_asset_text(tags, KPIX_TAG_TITLE, item); break;
    case fourcc_le("perf"):
      // The type occurs in both forms: with a "data" box, and as a 3GPP text like "auth".
      if (item.has_data()) return read_data_item(tags, item);
      [[fallthrough]];
    case fourcc_le("auth"): offer_asset_text(tags, KPIX_TAG_ARTIST, item); break;
    case fourcc_le("albm"): read_album_asset(tags, item); break;
    case fourcc_le("gnre"): read_genre(tags, item); break;
    case fourcc_le("yrrc"): read_number(ByteReader(item.payload).at(kVersionAndFlagsSize), tags.year); break;
    case fourcc_le("ID32"): read_id3_box(tags, item.payload); break;
    case fourcc_le("kmta"): read_vendor_items(item.payload, demuxer.vendor); break;
    default: return !item.has_data() || read_data_item(tags, item);
  }
  return true;
}

void read_user_data(Demuxer& demuxer) {
  ByteReader list(demuxer.user_data);
  while (const auto item = Item::peek(list)) {
    if (item->type == fourcc_le("meta")) {
      // Only the header, version and flags are skipped, so the loop goes on with the boxes inside.
      // "ilst" is entered likewise, and the items at each depth end up in read_item().
      list.skip(kBoxHeaderSize + kVersionAndFlagsSize);
    } else if (item->type == fourcc_le("ilst")) {
      list.skip(kBoxHeaderSize);
    } else {
      if (!read_item(demuxer, *item)) return;
      list.skip(item->size());
    }
  }
}

// "meta" has version and flags in ISO files and none in QuickTime files.
void read_meta(Demuxer& demuxer) {
  for (ByteReader list(demuxer.meta); !list.empty();) {
    // In front of a box these are version and flags; a QuickTime file begins with a box's size
    // instead.
    if (list.accept("\0\0\0\0")) continue;
    const auto item = Item::peek(list);
    if (!item || item->payload.empty()) return;
    if (item->type == fourcc_le("ID32")) {
      // One ID3 box is enough; what follows it is not looked at.
      read_id3_box(demuxer.tags, item->payload);
      return;
    }
    list.skip(item->size());
  }
}

}  // namespace

// Wider than what read_item() keeps: "kywd" and "cprt", for instance, are named here but set no
// tag.
bool is_metadata(uint32_t type) {
  return is_one_of(
      type, {fourcc_le("meta"), fourcc_le("kmta"), fourcc_le("yrrc"), fourcc_le("kywd"), fourcc_le("gnre"),
             fourcc_le("perf"), fourcc_le("clsf"), fourcc_le("rtng"), fourcc_le("auth"), fourcc_le("loci"),
             fourcc_le("titl"), fourcc_le("albm"), fourcc_le("dscp"), fourcc_le("cprt")});
}

}  // namespace kpix::mp4

using namespace kpix;
using namespace kpix::mp4;

int kmp4fd_get_tags(kmp4fd_handle* demuxer) {
  if (!handle_cast<Demuxer>(demuxer)) return KMP4FD_ERR_FAIL;
  // Numbers and pictures start afresh, but texts are not cleared here, so one that is there
  // already blocks later offers for the same field.
  demuxer->tags.set_numbers_unknown();
  demuxer->tags.picture_count = 0;
  read_user_data(*demuxer);
  read_meta(*demuxer);
  // Damaged boxes only end a walk early, and what was read up to there stays.
  return KPIX_PARSER_OK;
}

void kmp4fd_get_vndtags(kmp4fd_handle* demuxer, const uint8_t* payload, int length) {
  // The payload starts at the version and flags. Values that it does not name keep what they had.
  if (handle_cast<Demuxer>(demuxer)) read_vendor_items(bytes_of(payload, length), demuxer->vendor);
}

int kmp4fd_parse_id3v2(kmp4fd_handle* demuxer, const uint8_t* payload, int length) {
  if (!handle_cast<Demuxer>(demuxer)) return KMP4FD_ERR_FAIL;
  // Here a bad tag is reported; the walks of user data and "meta" ignore the same result.
  if (!read_id3_box(demuxer->tags, bytes_of(payload, length))) return KMP4FD_ERR_FORMAT;
  return KPIX_PARSER_OK;
}

int kmp4fd_get_info_vndtag(kmp4fd_handle* demuxer, kmp4fd_vndtag* values) {
  if (!handle_cast<Demuxer>(demuxer) || !values) return KMP4FD_ERR_FAIL;
  *values = demuxer->vendor;
  return KPIX_PARSER_OK;
}
