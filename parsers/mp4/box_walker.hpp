// The walk through a tree of boxes (ISO/IEC 14496-12, 4.2), driven by a table of handlers.
#pragma once

#include <initializer_list>

#include "common/file_reader.hpp"
#include "parsers/mp4/kmp4fd_tools.h"

namespace kpix::mp4 {

using Box = kmp4fd_box;

inline constexpr int kBoxHeaderSize = 8;
inline constexpr int kVersionAndFlagsSize = 4;

inline bool is_one_of(uint32_t type, std::initializer_list<uint32_t> types) {
  return kmp4fd_search_fcc(types.begin(), static_cast<int>(types.size()), type) >= 0;
}

// A time or offset, which has 64 bits in version 1 of its box.
inline uint64_t read_versioned(FileReader& file, const Box& box) {
  return box.version == 1 ? file.be64() : file.be32();
}

inline uint64_t bytes_left(const FileReader& file, const Box& box) {
  return static_cast<uint64_t>(std::max<int64_t>(box.end - file.position(), 0));
}

[[nodiscard]] inline bool load_rest(FileReader& file, const Box& box, Array<uint8_t>& to) {
  return file.load(to, bytes_left(file, box)) == FileReader::Load::kOk;
}

// Reads the plain header at the file's position. A size of 0 runs to `limit`.
[[nodiscard]] bool read_box_header(FileReader& file, int64_t limit, Box& box);

// The flags of a table's row.
inline constexpr uint8_t kPlain = 0, kFull = 1;
inline constexpr uint8_t kEnter = 0, kLeaf = 1;

// Calls one of the library's own handlers from a row's kmp4fd_box_fn. A short read is its failure.
template <auto Handler, class... Context>
int run_handler(void* file, const Box* box, Context&... context) {
  FileReader& reader = *static_cast<FileReader*>(file);
  return Handler(reader, *box, context...) && reader.ok() ? int{KPIX_PARSER_OK} : KMP4FD_ERR_FAIL;
}

struct Grammar {
  std::span<const kmp4fd_handler> rows;
  // A box that runs past the file's end ends the innermost of these.
  std::span<const uint32_t> containers;
};

class BoxWalker {
 public:
  // A handler's `file` argument is this FileReader.
  BoxWalker(FileReader& file, Grammar grammar, void* context)
      : file_(file), grammar_(grammar), context_(context) {}

  bool at_end() const { return file_.position() >= file_.size() - kBoxHeaderSize; }
  // Handles the box at the file's position, and enters or passes it. False when the walk cannot go on.
  [[nodiscard]] bool step();
  // The type of the last nested box that the file's end cut off, or 0.
  uint32_t cut_type() const { return cut_type_; }

 private:
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxUnknownBoxes = 8193;

  struct Level {
    int64_t end;
    int64_t container_end;  // 0 outside all containers
  };

  bool go_to(int64_t position);
  bool dispatch(Box& box, Level parent);

  FileReader& file_;
  Grammar grammar_;
  void* context_;
  Level levels_[kMaxDepth] = {{.end = INT64_MAX}};
  int depth_ = 0;
  int unknown_boxes_ = 0;
  uint32_t cut_type_ = 0;
};

}  // namespace kpix::mp4
