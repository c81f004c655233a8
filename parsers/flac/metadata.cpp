// The metadata blocks: RFC 9639, section 8.
#include "common/bit_reader.hpp"
#include "parsers/flac/parser.hpp"
#include "parsers/tags/id3.hpp"

namespace kpix::flac {
namespace {

enum BlockType { kStreamInfo = 0, kVorbisComment = 4, kPicture = 6, kInvalid = 7 };

// The top bit of a block's first byte; the other seven are the type. 0x84 is a Vorbis comment that
// ends the metadata.
constexpr int kLastBlock = 0x80;

int parse_meta_streaminfo(Parser& parser, uint32_t length) {
  uint8_t block[kStreamInfoSize];
  if (length < sizeof block || !parser.file.read(block, sizeof block)) return KFLACFD_ERR_FORMAT;
  BitReader bits(block);
  const auto number = [&](int width) { return static_cast<int32_t>(bits.read(width)); };
  // Filled as a copy and stored at the end, so a block that is refused leaves parser.info and
  // stream_info as they were.
  kflacfd_info info = parser.info;
  info.min_block_size = number(16);
  info.max_block_size = number(16);
  // time_of and kflacfd_seek turn frame numbers into times with this one size, which would not
  // hold if blocks varied.
  if (info.min_block_size != info.max_block_size) return KFLACFD_ERR_BLOCK_SIZES;
  info.min_frame_bytes = number(24);
  info.max_frame_bytes = number(24);
  info.sample_rate = number(20);
  info.channels = number(3) + 1;
  info.bits_per_sample = number(5) + 1;
  // The count has 36 bits, four more than one 32-bit read gives, so its top four are read first.
  // The 16 bytes behind it, the MD5 of the audio, are not parsed but stay in stream_info.
  info.total_samples = int64_t{number(4)} << 32;
  info.total_samples |= bits.read(32);
  if (info.max_frame_bytes == 0) {
    // A largest frame of 0 means unknown. The size of the uncompressed block stands in: 4096
    // samples of 16 bits in 2 channels give 4096 * 2 * 2 = 16384 bytes.
    info.max_frame_bytes = info.max_block_size * (info.bits_per_sample / 8) * info.channels;
  }
  parser.info = info;
  std::memcpy(parser.stream_info, block, sizeof block);
  return KPIX_PARSER_OK;
}

struct CommentKey {
  std::string_view name() const { return spelling; }

  // Sized for the longest key, "ALBUM ARTIST=", with 13 characters and the terminating zero that
  // name() needs. parse_vorbis_comment also peeks this many bytes, so a longer key needs a larger
  // array.
  char spelling[14];
  int8_t text;                 // a kpix_tag_field, or kNoText
  int32_t kpix_tags::*number;  // takes the value's leading digits
};

constexpr int8_t kNoText = -1;

// Keys must be in capitals, because comp_str raises only the comment's letters. The '=' belongs to
// the key and keeps "ALBUM=" from matching "ALBUMARTIST=".
constexpr CommentKey kCommentKeys[] = {{"TITLE=", KPIX_TAG_TITLE},
                                       {"ARTIST=", KPIX_TAG_ARTIST},
                                       {"ALBUM=", KPIX_TAG_ALBUM},
                                       {"ALBUMARTIST=", KPIX_TAG_ALBUM_ARTIST},
                                       {"ALBUM ARTIST=", KPIX_TAG_ALBUM_ARTIST},
                                       {"COMPILATION=", kNoText, &kpix_tags::compilation},
                                       {"COMPOSER=", KPIX_TAG_COMPOSER},
                                       {"GENRE=", KPIX_TAG_GENRE},
                                       {"AUTHOR=", KPIX_TAG_AUTHOR},
                                       {"DATE=", KPIX_TAG_DATE, &kpix_tags::year},
                                       {"TRACKNUMBER=", kNoText, &kpix_tags::track},
                                       {"DISCNUMBER=", kNoText, &kpix_tags::disc},
                                       {"LYRICIST=", KPIX_TAG_LYRICIST}};

// Whether `comment` begins with `key`, in either case.
bool comp_str(Bytes comment, std::string_view key) {
  const auto same = [](char wanted, uint8_t c) {
    return wanted == (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  };
  return comment.size() >= key.size() && std::equal(key.begin(), key.end(), comment.begin(), same);
}

int32_t parse_num(ByteReader& text) {
  int32_t value = 0;
  while (text.peek() >= '0' && text.peek() <= '9') {
    // Computed in 64 bits and saturated at each digit, so a long run of digits stays at the
    // largest int32_t instead of overflowing. A text that starts with no digit gives 0.
    value = saturate<int32_t>(value * int64_t{10} + text.u8() - '0');
  }
  return value;
}

void store_comment(TagStore& tags, const CommentKey& key, Bytes value) {
  if (key.text != kNoText) tags.offer_text(static_cast<kpix_tag_field>(key.text), KPIX_TEXT_UTF8, value);
  if (!key.number) return;
  ByteReader digits(value);
  // A later comment with the same key replaces the number. "2004-05-01" gives the year 2004, as
  // parsing stops at the first character that is no digit.
  tags.*key.number = parse_num(digits);
  // For "3/12" the first number stops at the slash, and the second goes to track_total. Other keys
  // ignore what follows their number.
  if (key.number == &kpix_tags::track && digits.accept("/")) tags.track_total = parse_num(digits);
}

// Only the values that are kept are loaded: others hold whole pictures and lyrics.
void parse_vorbis_comment(Parser& parser, uint32_t length) {
  // Limited to the comment's own length, so that a short one cannot match with bytes of the next.
  // Peeking leaves the reader in place for the load.
  const Bytes head = parser.file.peek(std::min<size_t>(length, sizeof CommentKey::spelling));
  const CommentKey* key =
      std::ranges::find_if(kCommentKeys, [&](const CommentKey& k) { return comp_str(head, k.name()); });
  Array<uint8_t> comment;
  // A comment that cannot be loaded is dropped without an error; the caller seeks to the next one
  // either way.
  if (key != std::end(kCommentKeys) && parser.file.load(comment, length) == FileReader::Load::kOk) {
    store_comment(parser.tags, *key, Bytes(comment).subspan(key->name().size()));
  }
}

int parse_meta_vorbis_comment(Parser& parser, int64_t end) {
  FileReader& file = parser.file;
  parser.info.tags = &parser.tags;
  file.skip(file.le32());  // vendor
  for (uint32_t count = file.le32(); count > 0; --count) {
    const uint32_t length = file.le32();
    // In 64 bits, so that a length near 4 GiB does not wrap. The check below also bounds `count`:
    // each comment takes at least its four length bytes, so a count that is too high runs into the
    // block's end or a read error.
    const int64_t next = file.position() + length;
    if (next > end || !file.ok()) return KFLACFD_ERR_HANDLE;
    parse_vorbis_comment(parser, length);
    file.seek(next);
  }
  return KPIX_PARSER_OK;
}

// The picture's own length holds, and may move the block's `end`: some writers get that wrong.
int parse_meta_pic(Parser& parser, int64_t& end) {
  FileReader& file = parser.file;
  // With no room left the picture is not read at all, and parse_block seeks past it.
  if (!parser.tags.has_room_for_picture()) return KPIX_PARSER_OK;
  parser.info.tags = &parser.tags;
  file.skip(4);            // picture type
  file.skip(file.be32());  // MIME type
  file.skip(file.be32());  // description
  file.skip(16);           // width, height, depth, colours
  Array<uint8_t> picture;
  if (file.load(picture, file.be32()) == FileReader::Load::kNoMemory) return KFLACFD_ERR_MEMORY;
  if (!file.ok()) return KFLACFD_ERR_FORMAT;
  // For a block that should end at 1500 and a picture that runs to 2000, the next block header is
  // read at 2000. A picture that ends early does not move `end` back.
  end = std::max(end, file.position());
  parser.tags.add_picture(std::move(picture));
  return KPIX_PARSER_OK;
}

// A SEEKTABLE is passed like padding: the seek goes by the frames' own numbers.
int parse_block(Parser& parser, int type, uint32_t length) {
  int64_t end = parser.file.position() + length;
  int result = type == kInvalid ? KFLACFD_ERR_FORMAT : 0;
  if (type == kStreamInfo) result = parse_meta_streaminfo(parser, length);
  if (type == kVorbisComment && !parser.tags_given_out) result = parse_meta_vorbis_comment(parser, end);
  if (type == kPicture && !parser.tags_given_out) result = parse_meta_pic(parser, end);
  // The readers above may stop anywhere in the block, and types without a reader consume nothing,
  // so the next header is reached by position.
  parser.file.seek(end);
  return result;
}

}  // namespace
}  // namespace kpix::flac

using namespace kpix;
using namespace kpix::flac;

int kflacfd_check_flac(kflacfd_handle* handle) {
  if (!handle_cast<Parser>(handle)) return KFLACFD_ERR_HANDLE;
  handle->file.seek(0);
  skip_id3v2(handle->file);
  return handle->file.be32() == fourcc_be("fLaC") ? 0 : KFLACFD_ERR_NOT_FLAC;
}

int kflacfd_parse_meta(kflacfd_handle* handle) {
  if (!handle_cast<Parser>(handle)) return KFLACFD_ERR_HANDLE;
  FileReader& file = handle->file;
  // An error left by earlier reading would otherwise end the loop at its first ok() check.
  file.clear_error();
  bool described = false;
  int result = KPIX_PARSER_OK;
  for (int header = 0; !(header & kLastBlock) && result == KPIX_PARSER_OK;) {
    header = file.u8();
    const uint32_t length = file.be24();
    if (!file.ok() || length > file.remaining()) break;
    // The type of an empty block is not looked at, but its last-block flag still ends the loop.
    if (length == 0) continue;
    const int type = header & ~kLastBlock;
    result = parse_block(*handle, type, length);
    described |= type == kStreamInfo && result == KPIX_PARSER_OK;
  }
  // After a good STREAMINFO, a block that fails ends the loop but not the opening. Blocks behind
  // it go unread, and find_frame later searches its way over them to the first frame.
  return described ? KPIX_PARSER_OK : result;
}
