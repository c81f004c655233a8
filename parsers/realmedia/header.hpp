// What is kept of a file's chunks.
#pragma once

#include <optional>

#include "common/file_reader.hpp"
#include "parsers/realmedia/descriptions.hpp"
#include "parsers/realmedia/krmfd_tools.h"
#include "parsers/tags/tag_store.hpp"

namespace kpix::realmedia {

struct Extent {
  int64_t end() const { return position + size; }

  int64_t position = 0;
  int64_t size = 0;
};

// "MDPR"
struct MediaProperties {
  Extent extent;
  int stream_number = 0;
  uint32_t average_bit_rate = 0;
  bool has_mime_type = false;
  krmfd_stream_kind kind = KRMFD_STREAM_OTHER;
  Array<uint8_t> description;
};

// "DATA"
struct DataChunk {
  Extent extent;
  int64_t first_packet = 0;
  bool has_next = false;
};

// "INDX"
struct IndexChunk {
  Extent extent;
  int64_t first_row = 0;
  uint32_t row_count = 0;
  int stream_number = 0;
};

// "CONT", or the strings of a plain RealAudio file.
struct Content {
  Array<uint8_t> title, author, rights, comment;
};

// A file of one audio stream without chunks or packets.
struct PlainAudio {
  AudioFormat format;
  Extent data;
};

struct Header {
  static constexpr int kMaxDataChunks = 32;

  bool has_file_header = false;
  std::optional<Extent> properties;
  uint32_t duration_ms = 0;
  MediaProperties media[KRMFD_MAX_STREAMS];
  int media_count = 0;
  std::optional<Content> content;
  DataChunk data[kMaxDataChunks];
  int data_count = 0;
  Array<IndexChunk> indexes;
  std::optional<PlainAudio> plain_audio;
  bool out_of_memory = false;
};

krmfd_parse_result read_chunks(std::span<const krmfd_handler> handlers, FileReader& file, Header& header);
krmfd_parse_result read_plain_audio(FileReader& file, Header& header);

// Either kind of file. False when it is not accepted.
bool read_header(FileReader& file, Header& header);

// False when memory runs out.
bool fill_tags(const Header& header, TagStore& tags);

}  // namespace kpix::realmedia
