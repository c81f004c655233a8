// ID3 tags: versions 2.2, 2.3 and 2.4, and version 1.
#pragma once

#include <string_view>

#include "common/file_reader.hpp"
#include "parsers/tags/tag_store.hpp"

namespace kpix {

inline constexpr size_t kId3v2HeaderSize = 10;

// The bytes that a detector passes for the tag with this header: itself and a 28-bit synchsafe size.
uint32_t id3v2_tag_size(Bytes header);

// Passes that many bytes when "ID3" comes next.
inline void skip_id3v2(FileReader& file) {
  if (const Bytes header = file.peek(kId3v2HeaderSize); has_text(header, "ID3")) {
    file.skip(id3v2_tag_size(header));
  }
}

// Reads the tag at the reader's position and leaves the reader behind it. False when there is no "ID3" or
// the version is not 2 to 4; the reader is then 4 bytes further. The first text and the last number win.
bool read_id3v2(FileReader& file, TagStore& tags);

// The same for a tag inside an MP4 box, where the first number wins too and there is no author.
bool read_embedded_id3v2(Bytes tag, TagStore& tags);

// Fills what is still unknown from the file's last 128 bytes; false when they are no tag.
bool read_id3v1(FileReader& file, TagStore& tags);

// Empty for an index beyond the list.
std::string_view id3_genre(uint32_t index);

}  // namespace kpix
