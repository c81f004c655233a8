/*
 * Reads the header of a RealMedia or plain RealAudio file into one `Header`. `read_header` looks
 * at the first four bytes and either reads the plain audio header or walks the chunks, where a
 * table maps each known type to its handler. A handler gets the shared walk state, reads on from
 * behind the chunk header, stores what it finds and may move the place where the walk continues.
 * Packets and index rows are not read here; only their positions are kept. `fill_tags` later
 * passes the texts on.
 */
#include "parsers/realmedia/header.hpp"

using namespace kpix;
using namespace kpix::realmedia;

// What a handler works on. It is called with the file just behind the chunk header and answers 0,
// or another value to end the walk.
struct krmfd_walk {
  FileReader& file;
  Header& header;
  Extent chunk;
  // Where the walk goes on, unless the handler has read further.
  int64_t next;
};

namespace kpix::realmedia {
namespace {

constexpr int kChunkHeaderSize = 8;
constexpr int kVersionSize = 2;
constexpr int kFailed = -1;

int status(const FileReader& file) { return file.ok() ? 0 : kFailed; }

// The type is read little-endian to compare equal to `fourcc_le` values, the size big-endian. The
// size includes these eight bytes.
krmfd_chunk read_chunk_header(ByteReader bytes) { return {.fourcc = bytes.le32(), .size = bytes.be32()}; }

// Notes a lack of memory in the header, because the callers pass on a plain failure and
// `krmfd_create` must tell it from a bad format.
bool load(FileReader& file, Header& header, Array<uint8_t>& to, uint32_t size) {
  const FileReader::Load result = file.load(to, size);
  header.out_of_memory |= result == FileReader::Load::kNoMemory;
  return result == FileReader::Load::kOk && file.ok();
}

// Reads four texts, each behind its own length, which is two bytes in a chunk and one in plain
// audio. They are gathered in a local, so the header gets all four or none.
template <class Length>
bool read_content(FileReader& file, Header& header, Length (FieldReader<FileReader>::*read_length)()) {
  Content content;
  for (Array<uint8_t>* text : {&content.title, &content.author, &content.rights, &content.comment}) {
    if (!load(file, header, *text, (file.*read_length)())) return false;
  }
  header.content = std::move(content);
  return true;
}

// A chunk that is no more than its header may say where the next one is.
void follow_link(krmfd_walk& walk, uint32_t next_header) {
  // Taking the larger value lets a link only move the walk forward; a link of 0 changes nothing.
  if (walk.file.position() >= walk.chunk.end()) walk.next = std::max<int64_t>(walk.next, next_header);
}

int parser_rmf(krmfd_walk* walk) {
  constexpr int kSizeWithShortVersion = 16;
  // The first file header counts; a repeated one is passed over without an error.
  if (walk->header.has_file_header) return 0;
  // A size of 16 less the 8 bytes of the chunk header leaves 8 to read.
  walk->file.sub(walk->chunk.size == kSizeWithShortVersion ? 8 : 10);
  walk->header.has_file_header = walk->file.ok();
  return status(walk->file);
}

int parser_prop(krmfd_walk* walk) {
  constexpr int kSize = 42, kDurationAt = 22;
  Header& header = walk->header;
  if (header.properties) return 0;
  const ByteReader fields = walk->file.sub(kSize);
  if (!fields.ok()) return kFailed;
  // Streams declare durations too. Keeping the longest makes the order of the chunks irrelevant.
  header.duration_ms = std::max(header.duration_ms, fields.at(kDurationAt).be32());
  header.properties = walk->chunk;
  return 0;
}

// Fills the next free slot and raises the count only at the end, so a chunk that fails halfway
// adds no stream.
int parser_mdpr(krmfd_walk* walk) {
  FileReader& file = walk->file;
  Header& header = walk->header;
  if (header.media_count == KRMFD_MAX_STREAMS) return kFailed;
  MediaProperties& media = header.media[header.media_count];
  media.extent = walk->chunk;
  file.skip(kVersionSize);
  media.stream_number = file.be16();
  file.skip(4);  // maximum bit rate
  media.average_bit_rate = file.be32();
  file.skip(16);  // packet sizes, start time, preroll
  const uint32_t duration_ms = file.be32();
  // One byte of length, then that many bytes of text; the same holds for the type below.
  file.skip(file.u8());  // name
  const Bytes mime_type = file.sub(file.u8()).rest();
  media.has_mime_type = !mime_type.empty();
  media.kind = has_text(mime_type, "video")   ? KRMFD_STREAM_VIDEO
               : has_text(mime_type, "audio") ? KRMFD_STREAM_AUDIO
                                              : KRMFD_STREAM_OTHER;
  // The reads above are not checked one by one: `load` also tests the state of the file, so an
  // earlier failure shows up here.
  if (!load(file, header, media.description, file.be32())) return kFailed;
  header.duration_ms = std::max(header.duration_ms, duration_ms);
  ++header.media_count;
  return 0;
}

int parser_cont(krmfd_walk* walk) {
  if (walk->header.content) return 0;
  walk->file.skip(kVersionSize);
  return read_content(walk->file, walk->header, &FileReader::be16) ? 0 : kFailed;
}

int parser_data(krmfd_walk* walk) {
  FileReader& file = walk->file;
  Header& header = walk->header;
  file.skip(kVersionSize + 4);  // and the packet count
  const uint32_t next_header = file.be32();
  if (!file.ok() || header.data_count == Header::kMaxDataChunks) return kFailed;
  // The position is now behind the chunk's fields, where the first packet starts.
  header.data[header.data_count++] = {walk->chunk, file.position(), next_header != 0};
  // A chunk at 1000 with size 18 ends where its fields do, at 1018. A link to 5000 then sends the
  // walk there.
  follow_link(*walk, next_header);
  return 0;
}

int parser_indx(krmfd_walk* walk) {
  constexpr int kMaxLinkSize = 22;
  FileReader& file = walk->file;
  file.skip(kVersionSize);
  // A braced list is evaluated from left to right, so the row count is read before the stream
  // number, as they lie in the file.
  IndexChunk index = {.extent = walk->chunk, .row_count = file.be32(), .stream_number = file.be16()};
  const uint32_t next_header = file.be32();
  index.first_row = file.position();
  if (!file.ok()) return kFailed;
  if (!walk->header.indexes.push_back(index)) {
    walk->header.out_of_memory = true;
    return kFailed;
  }
  if (walk->chunk.size <= kMaxLinkSize) follow_link(*walk, next_header);
  return 0;
}

}  // namespace

krmfd_parse_result read_chunks(std::span<const krmfd_handler> handlers, FileReader& file, Header& header) {
  // Ends once eight bytes or fewer are left; such a rest is ignored and not an error.
  for (file.seek(0); file.position() < file.size() - kChunkHeaderSize;) {
    const int64_t position = file.position();
    const krmfd_chunk chunk = read_chunk_header(file.sub(kChunkHeaderSize));
    if (!file.ok()) return KRMFD_PARSE_UNREADABLE;
    // The walk would come back to the same place forever.
    if (chunk.size == 0) return KRMFD_PARSE_EMPTY_CHUNK;
    krmfd_walk walk = {file, header, {position, chunk.size}, position + chunk.size};
    // A type without a handler is passed over by its size.
    if (const auto row = std::ranges::find(handlers, chunk.fourcc, &krmfd_handler::fourcc);
        row != handlers.end()) {
      if (row->parse(&walk) != 0) return KRMFD_PARSE_FAILED;
      // A handler may have read past the end its chunk declares; the walk must not go back into
      // what was read.
      walk.next = std::max(walk.next, file.position());
    }
    file.seek(walk.next);
  }
  return KRMFD_PARSE_DONE;
}

krmfd_parse_result read_plain_audio(FileReader& file, Header& header) {
  constexpr int kVersion3TextsAt = 22, kVersion4TextsAt = 69, kVersion4Size = 73;
  file.seek(0);
  const uint32_t magic = file.le32();
  const int version = file.be16();
  // The field does not count the eight bytes up to and including itself: a value of 50 means a
  // header of 58 bytes.
  const int version_3_size = file.be16() + 8;
  if (!file.ok()) return KRMFD_PARSE_FAILED;
  if (magic != kRealAudioMagic) return KRMFD_PARSE_REFUSED;

  PlainAudio audio;
  if (version == 3 || version == 4) {
    Array<uint8_t> description;
    file.seek(0);
    if (!load(file, header, description, version == 3 ? version_3_size : kVersion4Size)) {
      return KRMFD_PARSE_FAILED;
    }
    const std::optional<AudioFormat> format = read_audio_format(description);
    if (!format) return KRMFD_PARSE_REFUSED;
    audio.format = {.fourcc = format->fourcc,
                    .sample_rate = format->sample_rate,
                    .bits_per_sample = format->bits_per_sample,
                    .channels = format->channels};
    // The texts lie inside the version 3 header but follow the fixed part in version 4. So version
    // 3 has to jump to its header's end afterwards, while version 4 data begins right behind the
    // last text.
    file.seek(version == 3 ? kVersion3TextsAt : kVersion4TextsAt);
    if (!read_content(file, header, &FileReader::u8)) return KRMFD_PARSE_FAILED;
    if (version == 3) file.seek(version_3_size);
  }
  audio.data = {file.position(), file.remaining()};
  header.plain_audio = audio;
  return KRMFD_PARSE_DONE;
}

bool read_header(FileReader& file, Header& header) {
  // Peeking leaves the position alone, and the type must be a known one before anything is walked.
  const uint32_t magic = ByteReader(file.peek(4)).le32();
  if (magic == kRealAudioMagic) return read_plain_audio(file, header) == KRMFD_PARSE_DONE;
  if (std::count(krmfd_handlers_type, krmfd_handlers_type + krmfd_handlers_type_cnt, magic) == 0) {
    return false;
  }
  if (file.size() == 0) return false;
  // A walk that broke off is still good enough if it had found the file header, a stream, a data
  // chunk and an index by then.
  return read_chunks({krmfd_handlers, krmfd_handlers + krmfd_handlers_cnt}, file, header) ==
             KRMFD_PARSE_DONE ||
         (header.has_file_header && header.media_count && header.data_count && !header.indexes.empty());
}

// An empty text is skipped and counts as success. False means that the store did not take a text;
// the rest are then not offered.
bool fill_tags(const Header& header, TagStore& tags) {
  constexpr int kNoEncoding = 0;
  const auto set = [&](kpix_tag_field field, Bytes text) {
    return text.empty() || tags.offer_text(field, kNoEncoding, text);
  };
  tags.set_numbers_unknown();
  const std::optional<Content>& content = header.content;
  return !content || (set(KPIX_TAG_TITLE, content->title) && set(KPIX_TAG_ARTIST, content->author) &&
                      set(KPIX_TAG_GENRE, content->comment));
}

}  // namespace kpix::realmedia

const krmfd_handler krmfd_handlers[] = {{fourcc_le("DATA"), parser_data}, {fourcc_le(".RMF"), parser_rmf},
                                        {fourcc_le("PROP"), parser_prop}, {fourcc_le("MDPR"), parser_mdpr},
                                        {fourcc_le("CONT"), parser_cont}, {fourcc_le("INDX"), parser_indx}};
const int krmfd_handlers_cnt = std::size(krmfd_handlers);

// Types a file may begin with. The plain audio magic has no row among the handlers, because
// `read_header` treats it apart.
const uint32_t krmfd_handlers_type[] = {kRealAudioMagic,   fourcc_le(".RMF"), fourcc_le("PROP"),
                                        fourcc_le("MDPR"), fourcc_le("CONT"), fourcc_le("DATA"),
                                        fourcc_le("INDX")};
const int krmfd_handlers_type_cnt = std::size(krmfd_handlers_type);

// Reads from where the caller's file stands and moves it on by eight bytes. After a short read
// `chunk` is left untouched.
int krmfd_get_chunk(const kcmn_fal_ops* ops, void* file, krmfd_chunk* chunk) {
  uint8_t bytes[kChunkHeaderSize];
  if (!ops || !file || !chunk || ops->read(file, bytes, sizeof bytes) != sizeof bytes) return kFailed;
  *chunk = read_chunk_header(ByteReader(bytes));
  return 0;
}
