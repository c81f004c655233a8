// Bounded, buffered reading of a file through its table of operations.
#pragma once

#include "common/arithmetic.hpp"
#include "common/byte_reader.hpp"
#include "common/kcmn_fal.h"
#include "common/memory.hpp"

namespace kpix {

// Small reads are served from one block, and moving costs nothing until the next read, so a parser may read
// field by field. A read that comes up short gives zeros and makes ok() false until clear_error().
class FileReader : public FieldReader<FileReader> {
 public:
  static constexpr size_t kBlockSize = 4096;

  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() { close(); }

  // Opens a file of its own. `ops` must outlive the reader.
  [[nodiscard]] bool open(const kcmn_fal_ops& ops, int mode = KCMN_FAL_READ);
  // Reads someone else's file from where it stands; close() puts its position back.
  [[nodiscard]] bool borrow(const kcmn_fal_ops& ops, void* file);
  // False when a borrowed file's position could not be put back.
  bool close();

  bool is_open() const { return file_ != nullptr; }
  // The table's own handle. Its position says nothing about this reader's.
  void* file() const { return file_; }

  bool ok() const { return ok_; }
  void clear_error() { ok_ = true; }

  // Asked of the table once; 0 when it cannot tell.
  int64_t size();
  int64_t remaining() { return std::max<int64_t>(size() - std::max<int64_t>(position_, 0), 0); }

  // Any position is accepted; outside the file nothing can be read.
  int64_t position() const { return position_; }
  void seek(int64_t position) { position_ = position; }
  void skip(uint64_t count) { position_ = saturating_add(position_, saturate<int64_t>(count)); }

  // As many of `count` bytes as there are. Coming up short is no error here.
  size_t read_up_to(void* to, size_t count);
  // Exactly `count` bytes, or false with `to` cleared.
  bool read(void* to, size_t count);

  enum class Load { kOk, kShort, kNoMemory };
  // Replaces `to` by the next `count` bytes. Allocates nothing for a count that the file cannot hold.
  [[nodiscard]] Load load(Array<uint8_t>& to, uint64_t count);

  // The next `count` bytes (at most kBlockSize; fewer at the end), unconsumed, valid until the next read.
  Bytes peek(size_t count);
  // A reader of the next `count` bytes (at most kBlockSize), which this one passes, valid until the next
  // read. Both have failed when they are not all there.
  ByteReader sub(size_t count);

 private:
  friend FieldReader;

  void fetch(void* to, size_t count) {
    if (const Bytes from = buffered(); from.size() >= count) {
      std::memcpy(to, from.data(), count);
      position_ += static_cast<int64_t>(count);
    } else {
      read(to, count);
    }
  }

  Bytes buffered() const {
    const uint64_t offset = static_cast<uint64_t>(position_) - static_cast<uint64_t>(block_start_);
    return offset < block_size_ ? Bytes(block_ + offset, block_ + block_size_) : Bytes();
  }

  void start(const kcmn_fal_ops& ops, void* file, int64_t position);
  size_t read_file(int64_t position, uint8_t* to, size_t count);

  static constexpr int64_t kUnknown = -1;

  const kcmn_fal_ops* ops_ = nullptr;
  void* file_ = nullptr;
  int64_t borrowed_at_ = kUnknown;
  int64_t file_position_ = 0;
  int64_t size_ = kUnknown;
  int64_t position_ = 0;
  int64_t block_start_ = 0;
  size_t block_size_ = 0;
  bool ok_ = true;
  uint8_t block_[kBlockSize];
};

}  // namespace kpix
