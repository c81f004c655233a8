// ID3v2.2, ID3v2.3.0 and ID3v2.4.0.
#include <algorithm>

#include "parsers/tags/id3.hpp"

namespace kpix {
namespace {

constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagHasExtendedHeader = 0x40;

// What the bits of a frame's second flag byte mean in one version.
struct FrameFlags {
  uint8_t unreadable;  // compressed or encrypted
  uint8_t group;
  uint8_t unsynchronised;
  uint8_t data_length;
};

// The two masks left at zero never match in version 2.3. Version 2.2 shares this row, but its
// frames have no flags.
constexpr FrameFlags kVersion3Flags = {.unreadable = 0xC0, .group = 0x20};
constexpr FrameFlags kVersion4Flags = {
    .unreadable = 0x0C, .group = 0x40, .unsynchronised = 0x02, .data_length = 0x01};

enum class Kind { kText, kGenre, kNumber, kTrack, kPicture };

struct FrameType {
  uint32_t id;
  uint32_t short_id;  // version 2.2
  Kind kind;
  kpix_tag_field text = {};
  // Null for texts and pictures, which is how is_wanted() tells the numbers apart.
  int32_t kpix_tags::*number = nullptr;
};

// The names of version 2.2 have three letters; the leading zero byte makes them equal to a 24-bit
// read.
constexpr FrameType kFrameTypes[] = {
    {fourcc_be("TIT2"), fourcc_be("\0TT2"), Kind::kText, KPIX_TAG_TITLE},
    {fourcc_be("TPE1"), fourcc_be("\0TP1"), Kind::kText, KPIX_TAG_ARTIST},
    {fourcc_be("TALB"), fourcc_be("\0TAL"), Kind::kText, KPIX_TAG_ALBUM},
    {fourcc_be("TCON"), fourcc_be("\0TCO"), Kind::kGenre, KPIX_TAG_GENRE},
    {fourcc_be("TPE2"), fourcc_be("\0TP2"), Kind::kText, KPIX_TAG_ALBUM_ARTIST},
    {fourcc_be("TEXT"), fourcc_be("\0TXT"), Kind::kText, KPIX_TAG_AUTHOR},
    {fourcc_be("TCOM"), fourcc_be("\0TCM"), Kind::kText, KPIX_TAG_COMPOSER},
    {fourcc_be("TDAT"), 0, Kind::kText, KPIX_TAG_DATE},
    {fourcc_be("TYER"), fourcc_be("\0TYE"), Kind::kNumber, {}, &kpix_tags::year},
    {fourcc_be("TRCK"), fourcc_be("\0TRK"), Kind::kTrack, {}, &kpix_tags::track},
    {fourcc_be("TPOS"), fourcc_be("\0TPA"), Kind::kNumber, {}, &kpix_tags::disc},
    {fourcc_be("TCMP"), fourcc_be("\0TCP"), Kind::kNumber, {}, &kpix_tags::compilation},
    {fourcc_be("APIC"), fourcc_be("\0PIC"), Kind::kPicture},
};

// Joins four groups of seven bits, ignoring the top bit of each byte: 00 00 02 01 gives 2 * 128 +
// 1 = 257.
uint32_t synchsafe(uint32_t stored) {
  return (stored >> 3 & 0xFE00000) | (stored >> 2 & 0x1FC000) | (stored >> 1 & 0x3F80) | (stored & 0x7F);
}

// Some writers store a plain number where a synchsafe one belongs.
uint32_t lenient_synchsafe(uint32_t stored) { return stored & 0x80808080 ? stored : synchsafe(stored); }

// Drops the zero that follows a 0xFF. Compacting in place works because `kept` never overtakes the
// byte being read.
void undo_unsynchronisation(Array<uint8_t>& bytes) {
  size_t kept = 0;
  uint8_t previous = 0;
  for (const uint8_t byte : bytes) {
    if (previous != 0xFF || byte != 0) bytes[kept++] = byte;
    // Remembers the stored byte, dropped or not, so FF 00 00 becomes FF 00 and the second zero
    // survives.
    previous = byte;
  }
  bytes.truncate(kept);
}

// What follows a tag's header: in memory, or still in its file, where unwanted frames are never read.
class TagBody {
 public:
  explicit TagBody(Bytes bytes) : memory_(bytes), remaining_(bytes.size()) {}
  TagBody(FileReader& file, uint64_t size)
      : file_(&file), remaining_(std::min<uint64_t>(size, file.remaining())) {}

  uint64_t remaining() const { return remaining_; }

  // For a few bytes; the reader is valid until the next call.
  ByteReader sub(size_t count) {
    count = static_cast<size_t>(consume(count));
    return file_ ? file_->sub(count) : memory_.sub(count);
  }

  void skip(uint64_t count) { file_ ? file_->skip(consume(count)) : memory_.skip(consume(count)); }

  // Passes the bytes even when they cannot be had.
  bool load(Array<uint8_t>& to, uint64_t count) {
    count = consume(count);
    if (!file_) return to.append(memory_.take(count));
    const int64_t start = file_->position();
    const bool loaded = file_->load(to, count) == FileReader::Load::kOk;
    // A failed load may leave the position anywhere, so it is set again from the start; otherwise
    // the next frame header would be read from the wrong place.
    file_->seek(start);
    file_->skip(count);
    return loaded;
  }

 private:
  // Reads and skips all pass through here, so they stop at the end of the body and remaining_
  // stays in step with the position.
  uint64_t consume(uint64_t count) {
    count = std::min(count, remaining_);
    remaining_ -= count;
    return count;
  }

  FileReader* file_ = nullptr;
  ByteReader memory_;
  uint64_t remaining_;
};

// A frame's content after its encoding byte.
class EncodedText {
 public:
  explicit EncodedText(Bytes frame) : bytes(frame) {
    const int code = bytes.u8();
    // Relies on the encoding constants following the tag's codes 0 to 3 in order; a higher code is
    // read as Latin-1.
    encoding = KPIX_TEXT_LATIN1 + (code <= 3 ? code : 0);
  }

  bool wide() const { return encoding == KPIX_TEXT_UTF16LE || encoding == KPIX_TEXT_UTF16BE; }

  // Must run before the first character is read. A mark overrides the byte order that the code
  // gave; without one, that order stands.
  void take_byte_order_mark() {
    if (encoding == KPIX_TEXT_UTF8) bytes.accept("\xEF\xBB\xBF");
    if (!wide()) return;
    if (bytes.accept("\xFF\xFE")) {
      encoding = KPIX_TEXT_UTF16LE;
    } else if (bytes.accept("\xFE\xFF")) {
      encoding = KPIX_TEXT_UTF16BE;
    }
  }

  // 0 at the end.
  int next_character() {
    return !wide() ? bytes.u8() : encoding == KPIX_TEXT_UTF16LE ? bytes.le16() : bytes.be16();
  }

  // Decimal digits; `after` gets the character that ended them.
  int32_t parse_num(int& after) {
    int32_t value = 0;
    // The character that ends the digits is consumed too, so after "3/" a second call starts at
    // the 12 of "3/12". Without digits the result is 0.
    while ((after = next_character()) >= '0' && after <= '9') {
      value = saturate<int32_t>(int64_t{value} * 10 + after - '0');
    }
    return value;
  }

  ByteReader bytes;
  int encoding;
};

class TagReader {
 public:
  TagReader(TagStore& tags, bool embedded) : tags_(tags), embedded_(embedded) {}

  // Must succeed before read_body(), which depends on the version, flags and size kept here.
  bool read_header(ByteReader header) {
    if (!header.accept("ID3")) return false;
    version_ = header.u8();
    header.skip(1);
    flags_ = header.u8();
    size_ = lenient_synchsafe(header.be32());
    return version_ >= 2 && version_ <= 4;
  }

  uint32_t body_size() const { return size_; }

  void read_body(TagBody body) {
    // Before version 2.4, sizes count the bytes after the whole body has been restored.
    Array<uint8_t> restored;
    if (version_ < 4 && flags_ & kTagUnsynchronised) {
      if (!body.load(restored, body.remaining())) return;
      undo_unsynchronisation(restored);
      // From here on the body only views `restored`, which is declared outside this block to
      // outlive it.
      body = TagBody(restored);
    }
    if (version_ > 2 && flags_ & kTagHasExtendedHeader) {
      const uint32_t size = body.sub(4).be32();
      // Version 2.3 stores a plain size without its own four bytes, version 2.4 a synchsafe one
      // that includes them. The lower bound of 4 keeps the subtraction from wrapping.
      body.skip(version_ == 3 ? size : std::max(synchsafe(size), 4u) - 4);
    }
    // A round that goes on has taken at least a frame header from the body, so the loop ends.
    while (read_frame(body)) {
    }
  }

 private:
  bool read_frame(TagBody& body) {
    const size_t header_size = version_ == 2 ? 6 : 10;
    if (body.remaining() <= header_size) return false;
    ByteReader header = body.sub(header_size);
    if (header.peek() == 0) return false;  // padding
    const uint32_t id = version_ == 2 ? header.be24() : header.be32();
    uint32_t size = version_ == 2 ? header.be24() : header.be32();
    if (version_ == 4) size = lenient_synchsafe(size);
    const uint8_t flags = version_ == 2 ? 0 : header.peek(1);
    // With a size beyond the body the next frame cannot be located, so the rest of the tag is
    // given up.
    if (size > body.remaining()) return false;

    const FrameFlags& meaning = version_ == 4 ? kVersion4Flags : kVersion3Flags;
    // The two columns cannot be confused. An identifier's first byte is not zero here, so a
    // four-letter name never equals a short one, and nothing matches the 0 in the TDAT row.
    const FrameType* type =
        std::find_if(std::begin(kFrameTypes), std::end(kFrameTypes),
                     [&](const FrameType& row) { return id == row.id || id == row.short_id; });
    // Decided before loading, so an unwanted picture takes no memory.
    if (type == std::end(kFrameTypes) || flags & meaning.unreadable || !is_wanted(*type)) {
      body.skip(size);
      return true;
    }

    Array<uint8_t> frame;
    // Only this frame is lost, since load() has moved the body past it.
    if (!body.load(frame, size)) return true;
    // Sizes in version 2.4 count the stored bytes, so each frame is restored by itself after
    // loading.
    if (version_ == 4 && (flags & meaning.unsynchronised || flags_ & kTagUnsynchronised)) {
      undo_unsynchronisation(frame);
    }
    // A group byte and a four-byte length may stand before the content; a frame with nothing
    // behind them is ignored.
    const size_t prefix = (flags & meaning.group ? 1 : 0) + (flags & meaning.data_length ? 4 : 0);
    if (frame.size() > prefix) store(*type, EncodedText(Bytes(frame).subspan(prefix)), frame);
    return true;
  }

  // Applies the rules of precedence. For an embedded tag the numbers must have been set to -1
  // beforehand, as any other value blocks them.
  bool is_wanted(const FrameType& type) const {
    if (type.kind == Kind::kPicture) return tags_.has_room_for_picture();
    if (type.number) return !embedded_ || tags_.*type.number == -1;
    return !tags_.has_text(type.text) && !(embedded_ && type.text == KPIX_TAG_AUTHOR);
  }

  // `content` views the bytes of `frame`, so the frame must stay unchanged until the content has
  // been read.
  void store(const FrameType& type, EncodedText content, Array<uint8_t>& frame) {
    switch (type.kind) {
      case Kind::kText: return parse_enc_txt(type.text, content);
      case Kind::kGenre: return parse_genre(content);
      case Kind::kPicture: return parse_picture(content, frame);
      case Kind::kNumber:
      case Kind::kTrack:
        int after = 0;
        content.take_byte_order_mark();
        tags_.*type.number = content.parse_num(after);
        // "3/12" gives track 3 and a total of 12; without the slash the total is left alone.
        if (type.kind == Kind::kTrack && after == '/') tags_.track_total = content.parse_num(after);
    }
  }

  void parse_enc_txt(kpix_tag_field field, EncodedText content) {
    content.take_byte_order_mark();
    tags_.set_text(field, content.encoding, content.bytes.rest());
  }

  // "(17)" refers to the genres of version 1.
  void parse_genre(EncodedText content) {
    ByteReader& bytes = content.bytes;
    if (bytes.remaining() < 2) return;
    if (bytes.peek() != '(' || bytes.peek(1) < '0' || bytes.peek(1) > '9') {
      return parse_enc_txt(KPIX_TAG_GENRE, content);
    }
    bytes.skip(1);
    // Makes parse_num() step by single bytes, as the test above did. In "(4)Euro" the number
    // selects Disco and the rest is ignored; a number beyond the list sets nothing.
    content.encoding = KPIX_TEXT_LATIN1;
    int after = 0;
    const std::string_view name = id3_genre(static_cast<uint32_t>(content.parse_num(after)));
    if (!name.empty()) tags_.set_text(KPIX_TAG_GENRE, KPIX_TEXT_LATIN1, bytes_of(name));
  }

  // The picture moves to the front of its frame's block, which the tags then keep.
  void parse_picture(EncodedText content, Array<uint8_t>& frame) {
    if (version_ == 2) {
      content.bytes.skip(3);  // image format
    } else {
      // At the end of the frame u8() gives 0, so a missing terminator still ends the loop.
      while (content.bytes.u8() != 0) {  // MIME type
      }
    }
    content.bytes.skip(1);                   // picture type
    while (content.next_character() != 0) {  // description
    }
    const Bytes picture = content.bytes.rest();
    // Checked first, so that unknown content takes up no picture slot.
    if (picture_type(picture) == KPIX_PIC_UNKNOWN) return;
    // Source and target lie in the same block and may overlap. `content` and `picture` no longer
    // describe the picture after this.
    std::memmove(frame.data(), picture.data(), picture.size());
    frame.truncate(picture.size());
    tags_.add_picture(std::move(frame));
  }

  TagStore& tags_;
  const bool embedded_;
  int version_ = 0;
  uint8_t flags_ = 0;
  uint32_t size_ = 0;
};

}  // namespace

// The size follows the name, two version bytes and the flags, and leaves out the ten header bytes.
// Unlike in read_header(), a plain number is not recognised.
uint32_t id3v2_tag_size(Bytes header) {
  return kId3v2HeaderSize + synchsafe(ByteReader(header).at(6).be32());
}

bool read_id3v2(FileReader& file, TagStore& tags) {
  TagReader reader(tags, /*embedded=*/false);
  if (!reader.read_header(ByteReader(file.peek(kId3v2HeaderSize)))) {
    file.skip(4);
    return false;
  }
  file.skip(kId3v2HeaderSize);
  const int64_t start = file.position();
  reader.read_body(TagBody(file, reader.body_size()));
  // Goes by the header's size, not by where the frames ended, so padding and abandoned frames are
  // passed as well.
  file.seek(start);
  file.skip(reader.body_size());
  return true;
}

bool read_embedded_id3v2(Bytes tag, TagStore& tags) {
  TagReader reader(tags, /*embedded=*/true);
  ByteReader bytes(tag);
  if (!reader.read_header(bytes.sub(kId3v2HeaderSize))) return false;
  // Cuts the body to what the box holds when the header claims more.
  reader.read_body(TagBody(bytes.take_up_to(reader.body_size())));
  return true;
}

}  // namespace kpix
