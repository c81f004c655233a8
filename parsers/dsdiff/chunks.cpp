// The chunks of DSDIFF 1.5, section 3.
#include "parsers/dsdiff/parser.hpp"

namespace kpix::dsdiff {
namespace {

// Reads the chunks of a DSDIFF file into the handle's `info` and `tags`, and marks where the sound
// lies. kdfffd_check_dff has to run first, because kdfffd_parse_chunk takes the end of its loop
// from the form size stored there. The loop reads an id, read_form_member picks the function for
// the body, and read_chunk reads the size and calls it with the chunk's end. Most bodies then
// compare what they consumed with the declared size through check. Ids are compared in lower case.
constexpr int64_t kIdSize = 4;
// An id of 4 bytes and a size of 8.
constexpr int64_t kChunkHeaderSize = 12;
// An offset of 8 bytes and a length of 4, as kdfffd_parse_chunk_DSTI reads them.
constexpr int64_t kIndexEntrySize = 12;
// The bytes of a marker that stand before the count of its text.
constexpr int64_t kMarkerFieldsSize = 18;
constexpr uint32_t kPlain = fourcc_le("dsd ");
constexpr uint32_t kCompressed = fourcc_le("dst ");

// A chunk whose header has been read.
struct Chunk {
  // Of the content, without the 12 bytes of header.
  int64_t size;
  int64_t end;
};

Chunk read_size(FileReader& file) {
  // A size above INT64_MAX is held there, and the end saturates too, so neither turns negative.
  // The end counts from behind the size field: a size of 4 read up to position 16 gives 20.
  const auto size = saturate<int64_t>(file.be64());
  return {size, saturating_add(file.position(), size)};
}

// Unlike a skip, this stops at the end of the file, so that the chunk's size then does not add up.
void pass(FileReader& file, int64_t count) { file.skip(std::clamp<int64_t>(count, 0, file.remaining())); }

int check(bool adds_up) { return adds_up ? KPIX_PARSER_OK : int{KDFFFD_ERR_FORMAT}; }

int kdfffd_parse_chunk_FVER(kdfffd_handle& parser, Chunk chunk) {
  const uint32_t version = parser.file.le32();
  // Reading and storing in the same byte order keeps the first two bytes as they stand in the
  // file: 01 05 00 00 gives version {1, 5}.
  store_le<uint16_t>(parser.info.version, static_cast<uint16_t>(version));
  pass(parser.file, chunk.size - int64_t{sizeof version});
  return check(parser.file.position() == chunk.end);
}

// Gives the bytes of data that the property counts as, or -1 for one that is not known.
int64_t read_property(kdfffd_handle& parser) {
  FileReader& file = parser.file;
  kdfffd_info& info = parser.info;
  const uint32_t id = parser.lowered_id();
  const int64_t size = read_size(file).size;
  // Taken behind the header, so the count leaves out the 12 bytes that the caller adds.
  const int64_t start = file.position();
  // A header cut off by the end of the file counts as unknown, which ends the list.
  if (!file.ok()) return -1;
  switch (id) {
    case fourcc_le("fs  "):
      info.sample_rate = file.be32();
      pass(file, size - int64_t{sizeof info.sample_rate});
      return file.position() - start;
    case fourcc_le("chnl"):
      info.channels = file.be16();
      // The channel count decides the length here, not the declared size: two channels make 2 + 8
      // = 10 bytes.
      file.skip(info.channels * kIdSize);
      return file.position() - start;
    case fourcc_le("cmpr"):
      info.compression_type = parser.lowered_id();
      file.skip(file.u8());  // the name
      // Not counted: when this property is the last, the next chunk then ends the list as an unknown one.
      parser.pass_pad_byte();
      return size;
    case fourcc_le("abss"):
      info.start_hours = file.be16();
      info.start_minutes = file.u8();
      info.start_seconds = file.u8();
      info.start_samples = file.be32();
      return size;
    case fourcc_le("lsco"):
      if (size == sizeof info.loudspeaker_configuration) info.loudspeaker_configuration = file.be16();
      return file.position() - start;
    default: return -1;
  }
}

int kdfffd_parse_chunk_PROP(kdfffd_handle& parser, Chunk chunk) {
  if (parser.lowered_id() != fourcc_le("snd ")) return KDFFFD_ERR_FORMAT;
  // The "snd " just read belongs to the chunk's size. An "fs  " of 4 bytes then adds 16 and a
  // "chnl" for two channels 22, which makes 42. As each known property adds at least its header,
  // the loop comes to an end.
  int64_t consumed = kIdSize;
  while (consumed < chunk.size) {
    if (const int64_t size = read_property(parser); size >= 0) {
      consumed = saturating_add(consumed, saturating_add(size, kChunkHeaderSize));
    } else {
      // An unknown property ends the list: the ones behind it are not read, and the chunk counts
      // as fully consumed.
      parser.file.seek(chunk.end);
      consumed = chunk.size;
    }
  }
  // Looked at before the sizes, so too many channels answer "unsupported" even if the chunk does
  // not add up.
  if (parser.info.channels > kMaxDsdChannels || parser.info.sample_rate > kMaxDsdSampleRate) {
    return KDFFFD_ERR_UNSUPPORTED;
  }
  return check(consumed == chunk.size);
}

int pass_chunk(kdfffd_handle& parser, Chunk chunk) {
  parser.file.seek(chunk.end);
  return KPIX_PARSER_OK;
}

int kdfffd_parse_chunk_DSD(kdfffd_handle& parser, Chunk chunk) {
  // mark_data is given just a size, so it must run while the file still stands at the first byte
  // of sound.
  parser.mark_data(chunk.size);
  return pass_chunk(parser, chunk);
}

int kdfffd_parse_chunk_DST(kdfffd_handle& parser, Chunk chunk) {
  FileReader& file = parser.file;
  parser.mark_data(chunk.size);
  // An empty sound chunk is accepted, and the frame count and rate keep their values.
  if (chunk.size == 0) return KPIX_PARSER_OK;
  if (parser.lowered_id() != fourcc_le("frte")) return KDFFFD_ERR_FORMAT;
  read_size(file);
  parser.info.dst_frame_count = file.be32();
  parser.info.dst_frame_rate = file.be16();
  while (file.position() < chunk.end) {
    const uint32_t id = parser.lowered_id();
    if (id != fourcc_le("dstf") && id != fourcc_le("dstc")) return KDFFFD_ERR_ORDER;
    // Frames are passed by their sizes without looking inside; the walk checks their ids and that
    // the last one ends with the chunk.
    file.seek(read_size(file).end);
    parser.pass_pad_byte();
    // At the end of the file there is no further id to read, so the check below gives the answer
    // instead of an order error.
    if (file.remaining() == 0) break;
  }
  return check(file.position() == chunk.end);
}

int kdfffd_parse_chunk_DSTI(kdfffd_handle& parser, Chunk chunk) {
  parser.info.dst_index_size = chunk.size;
  parser.file.skip(sizeof(uint64_t));  // the first frame's offset
  parser.info.dst_index_length = parser.file.be32();
  parser.file.seek(chunk.end);
  // A chunk of 8 bytes would have taken its length from the bytes behind it, and is refused for
  // being under 12. ok() must be asked here, since read_chunk clears the error afterwards.
  return check(parser.file.ok() && chunk.size >= kIndexEntrySize);
}

int kdfffd_parse_chunk_COMT(kdfffd_handle& parser, Chunk chunk) {
  FileReader& file = parser.file;
  kdfffd_info& info = parser.info;
  info.comment_count = file.be16();
  // Each comment overwrites the one before. The count may promise up to 65,535 comments, so a
  // failed read ends the loop as well.
  for (int i = 0; i < info.comment_count && file.ok(); ++i) {
    info.comment_year = file.be16();
    info.comment_month = file.u8();
    info.comment_day = file.u8();
    info.comment_hour = file.u8();
    info.comment_minutes = file.u8();
    info.comment_type = file.be16();
    info.comment_reference = file.be16();
    info.comment_text_count = file.be32();
    pass(file, info.comment_text_count);
    // After a text of even length a zero is no pad, but the next comment's unset year.
    if (info.comment_text_count % 2 != 0 || chunk.end - file.position() == 1) parser.pass_pad_byte();
  }
  return check(file.position() == chunk.end);
}

// False when memory runs out. A text that the file cuts short is dropped.
bool parse_text(kdfffd_handle& parser, kpix_tag_field field) {
  FileReader& file = parser.file;
  const uint32_t count = file.be32();
  // Compared with what is left before any memory is requested, so a huge count in a short file
  // allocates nothing.
  if (count == 0 || count > file.remaining()) {
    pass(file, count);
    return true;
  }
  Array<uint8_t> text;
  return file.load(text, count) == FileReader::Load::kOk && parser.tags.set_text(field, KPIX_TEXT_UTF8, text);
}

void read_master_id(kdfffd_handle& parser, int64_t size) {
  auto& id = parser.info.edited_master_id;
  // Peeking leaves the position alone, so the whole size is passed afterwards: of 5 bytes the
  // first 2 are kept.
  copy_bytes(id, parser.file.peek(std::min(saturate<size_t>(size), sizeof id)));
  pass(parser.file, size);
}

int kdfffd_parse_chunk_DIIN(kdfffd_handle& parser, Chunk chunk) {
  FileReader& file = parser.file;
  while (file.position() < chunk.end) {
    const uint32_t id = parser.lowered_id();
    const int64_t size = read_size(file).size;
    // After a failed read the id becomes 0, which matches no case and so takes the default branch
    // instead of a body with an unread size.
    switch (file.ok() ? id : 0) {
      case fourcc_le("emid"): read_master_id(parser, size); break;
      case fourcc_le("mark"):
        pass(file, kMarkerFieldsSize);
        // The marker's text is passed by its own count; the chunk's declared size is not used for
        // it.
        pass(file, file.be32());
        break;
      case fourcc_le("diti"):
      case fourcc_le("diar"):
        if (!parse_text(parser, id == fourcc_le("diti") ? KPIX_TAG_TITLE : KPIX_TAG_ARTIST)) {
          return KDFFFD_ERR_FORMAT;
        }
        break;
      default: file.seek(chunk.end);
    }
    parser.pass_pad_byte();
  }
  return check(file.position() == chunk.end);
}

int kdfffd_parse_chunk_MANF(kdfffd_handle& parser, Chunk chunk) {
  // At least 4 bytes are passed, so a chunk that declares 2 ends behind its own end and fails the
  // check, unless the file stops first.
  pass(parser.file, std::max(chunk.size, kIdSize));
  return check(parser.file.position() == chunk.end);
}

// A file that ends inside the chunk's size just ends there.
int read_chunk(kdfffd_handle& parser, int (*read_body)(kdfffd_handle&, Chunk)) {
  const Chunk chunk = read_size(parser.file);
  const int result = parser.file.ok() ? read_body(parser, chunk) : KPIX_PARSER_OK;
  // A read error inside a body is dropped here, so a body that cares about one has to test ok()
  // itself.
  parser.file.clear_error();
  return result;
}

// The sound follows its properties at once, in a chunk that is named for the compression.
int read_properties_and_sound(kdfffd_handle& parser) {
  if (const int result = read_chunk(parser, kdfffd_parse_chunk_PROP); result < 0) return result;
  const uint32_t id = parser.lowered_id();
  // Both values come from lowered_id and compare directly. If no "cmpr" property has been read,
  // the type is still 0 and is refused here.
  if (id != parser.info.compression_type || (id != kPlain && id != kCompressed)) return KDFFFD_ERR_ORDER;
  return read_chunk(parser, id == kPlain ? kdfffd_parse_chunk_DSD : kdfffd_parse_chunk_DST);
}

int read_form_member(kdfffd_handle& parser, uint32_t id) {
  switch (id) {
    case fourcc_le("prop"): return read_properties_and_sound(parser);
    case fourcc_le("dsti"): return read_chunk(parser, kdfffd_parse_chunk_DSTI);
    case fourcc_le("comt"): return read_chunk(parser, kdfffd_parse_chunk_COMT);
    case fourcc_le("diin"): return read_chunk(parser, kdfffd_parse_chunk_DIIN);
    case fourcc_le("manf"): return read_chunk(parser, kdfffd_parse_chunk_MANF);
    // Includes a sound chunk that does not directly follow its properties: it is passed without
    // being marked.
    default: return read_chunk(parser, pass_chunk);
  }
}

}  // namespace

int kdfffd_check_dff(kdfffd_handle& parser) {
  if (parser.lowered_id() != fourcc_le("frm8")) return KDFFFD_ERR_FORMAT;
  parser.info.form_size = read_size(parser.file).size;
  parser.info.form_type = fourcc_le("DSD ");
  // The file's own word is compared in lower case, while `form_type` gets the fixed spelling "DSD
  // ".
  return check(parser.lowered_id() == kPlain);
}

int kdfffd_parse_chunk(kdfffd_handle& parser) {
  FileReader& file = parser.file;
  if (file.remaining() == 0) return KDFFFD_ERR_FILE;
  if (parser.lowered_id() != fourcc_le("fver")) return KDFFFD_ERR_ORDER;
  // The form size leaves out the form's own header: 1000 means an end at 1012. A shorter file ends
  // the loop sooner.
  const int64_t end = std::min(file.size(), saturating_add(parser.info.form_size, kChunkHeaderSize));
  int result = read_chunk(parser, kdfffd_parse_chunk_FVER);
  while (result == KPIX_PARSER_OK && file.position() < end) {
    const int64_t position = file.position();
    const uint32_t id = parser.lowered_id();
    result = read_form_member(parser, id);
    // Reads that fail for good leave the position where it is.
    if (result == KPIX_PARSER_OK && file.position() == position) return KDFFFD_ERR_FILE;
    // Must come after the comparison of positions, as a passed pad byte would look like progress.
    parser.pass_pad_byte();
  }
  return result;
}

}  // namespace kpix::dsdiff
