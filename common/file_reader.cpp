/*
 * Serves reads at a logical position from one block, and calls the file's table only when the
 * block runs out or a request is larger than it. The logical position and the table's own position
 * are tracked apart, and they are brought together just before a read. Opening or borrowing first
 * closes the previous file.
 */
#include "common/file_reader.hpp"

namespace kpix {

bool FileReader::open(const kcmn_fal_ops& ops, int mode) {
  close();
  start(ops, ops.open(&ops, mode), 0);
  return is_open();
}

bool FileReader::borrow(const kcmn_fal_ops& ops, void* file) {
  close();
  int64_t position = 0;
  if (!file || ops.getpos(file, &position) != 0 || position < 0) return false;
  start(ops, file, position);
  // Set after start(), and only on success; this is what tells close() to restore the position
  // instead of closing the file.
  borrowed_at_ = position;
  return true;
}

void FileReader::start(const kcmn_fal_ops& ops, void* file, int64_t position) {
  ops_ = &ops;
  file_ = file;
  file_position_ = position_ = position;
  size_ = kUnknown;
  ok_ = true;
}

bool FileReader::close() {
  void* const file = std::exchange(file_, nullptr);
  const int64_t borrowed_at = std::exchange(borrowed_at_, kUnknown);
  // Without this, bytes of the old file could be served for the next one.
  block_size_ = 0;
  if (!file) return true;
  if (borrowed_at != kUnknown) return ops_->setpos(file, &borrowed_at) == 0;
  ops_->close(file);
  return true;
}

int64_t FileReader::size() {
  // A failure is stored as 0, so the table is not asked again for this file.
  if (size_ == kUnknown && (!file_ || ops_->getsize(file_, &size_) != 0 || size_ < 0)) size_ = 0;
  return size_;
}

size_t FileReader::read_file(int64_t position, uint8_t* to, size_t count) {
  const int wanted = saturate<int>(count);
  if (!file_ || position < 0 || position > INT64_MAX - wanted) return 0;
  // Marked unknown until the read succeeds, so that after any failure the next read sets the
  // position anew.
  const bool in_place = std::exchange(file_position_, kUnknown) == position;
  if (!in_place && ops_->setpos(file_, &position) != 0) return 0;
  const int got = ops_->read(file_, to, wanted);
  if (got < 0 || got > wanted) return 0;
  file_position_ = position + got;
  return static_cast<size_t>(got);
}

Bytes FileReader::peek(size_t count) {
  if (const Bytes kept = buffered(); kept.size() < count && kept.size() < kBlockSize) {
    // The unread tail moves to the front and the file fills the rest. With 6 bytes left of a full
    // block, peek(10) keeps those 6 and asks for 4090 more, usually without a setpos.
    if (!kept.empty()) std::memmove(block_, kept.data(), kept.size());
    block_start_ = position_;
    block_size_ = kept.size();
    block_size_ += read_file(position_ + static_cast<int64_t>(kept.size()), block_ + kept.size(),
                             kBlockSize - kept.size());
  }
  const Bytes bytes = buffered();
  return bytes.first(std::min(count, bytes.size()));
}

size_t FileReader::read_up_to(void* to, size_t count) {
  const Bytes head = count <= kBlockSize ? peek(count) : buffered();
  copy_bytes(to, head);
  skip(head.size());
  if (count <= kBlockSize) return head.size();
  // Large reads go straight to the destination: for 10000 bytes with 96 buffered, 9904 bypass the
  // block.
  const size_t tail = read_file(position_, static_cast<uint8_t*>(to) + head.size(), count - head.size());
  skip(tail);
  return head.size() + tail;
}

bool FileReader::read(void* to, size_t count) {
  if (read_up_to(to, count) == count) return true;
  // Clears the bytes that did arrive too; the position stays after them.
  std::memset(to, 0, count);
  return ok_ = false;
}

FileReader::Load FileReader::load(Array<uint8_t>& to, uint64_t count) {
  to.clear();
  // Checked before allocating. When the size is unknown, remaining() is 0 and any count above
  // kBlockSize is refused.
  if (count > kBlockSize && count > static_cast<uint64_t>(remaining())) {
    ok_ = false;
    return Load::kShort;
  }
  if (!to.resize_for_overwrite(count)) return Load::kNoMemory;
  if (read(to.data(), to.size())) return Load::kOk;
  to.clear();
  return Load::kShort;
}

ByteReader FileReader::sub(size_t count) {
  ByteReader available(peek(count));
  skip(available.remaining());
  const ByteReader part = available.sub(count);
  // An earlier error is kept.
  ok_ &= part.ok();
  return part;
}

}  // namespace kpix
