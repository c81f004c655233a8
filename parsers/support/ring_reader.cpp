#include "common/arithmetic.hpp"
#include "common/memory.hpp"
#include "parsers/support/kring_reader.h"

namespace kpix {
namespace {

constexpr int kBlock = 4096;
constexpr int kEnd = 1;
constexpr int kFailed = -1;
constexpr int kNoMemory = -2;  // in AMR and FLAC
constexpr int kFileError = -4;

enum class Dialect { kAac, kAmr, kFlac, kMpeg };

class Ring {
 public:
  Ring(kpix_ring* record, Dialect dialect) : r_(*record), dialect_(dialect) {}

  int create(const kcmn_fal_ops& ops, int request) {
    constexpr int kFlacOpenMode = 18;
    r_ = {.ops = ops};
    r_.fh = ops.open(&r_.ops, is(Dialect::kFlac) ? kFlacOpenMode : KCMN_FAL_READ);
    if (!r_.fh) return kFileError;
    if (const int result = resize(request); result != 0) {
      destroy();
      return result;
    }
    return load_block(0, kBlock) ? 0 : kEnd;
  }

  int destroy() {
    Array<uint8_t>::adopt(std::exchange(r_.buf, nullptr), 0);
    if (r_.fh) r_.ops.close(std::exchange(r_.fh, nullptr));
    return 0;
  }

  int resize(int request) {
    int64_t size = 2 * kBlock;
    while (size < int64_t{request} + kBlock) size *= 2;
    if (size <= r_.size) return 0;
    Array<uint8_t> grown;
    if (!grown.resize_for_overwrite(size)) {
      return is(Dialect::kAmr) || is(Dialect::kFlac) ? kNoMemory : kFailed;
    }
    r_.wr = r_.rd + peek(grown.data() + r_.rd, r_.size);
    r_.size = grown.isize();
    Array<uint8_t>::adopt(std::exchange(r_.buf, grown.release()), 0);
    return 0;
  }

  uint32_t peek_number(int offset, int size) {
    refill(int64_t{offset} + size);
    uint32_t value = 0;
    if (offset < 0 || offset > buffered() - size) return value;
    for (int i = 0; i < size; ++i) value = value << 8 | byte(offset + i);
    return value;
  }

  uint32_t read_number(int size) {
    const uint32_t value = peek_number(0, size);
    if (buffered() >= size || !is(Dialect::kFlac)) consume(std::min(size, buffered()));
    return value;
  }

  int peek(void* to, int count) const {
    count = std::clamp(count, 0, buffered());
    const int head = std::min(count, r_.size - r_.rd);
    std::copy_n(r_.buf, count - head, std::copy_n(r_.buf + r_.rd, head, static_cast<uint8_t*>(to)));
    return count;
  }

  int read(void* to, int count) {
    int done = 0;
    while (done < count) {
      refill(count - done);
      const int copied = peek(static_cast<uint8_t*>(to) + done, count - done);
      if (copied == 0) break;
      consume(copied);
      done += copied;
    }
    return done;
  }

  int check(const char* text, int count) {
    refill(count);
    for (int i = 0; i < count; ++i) {
      if (i >= buffered() || byte(i) != static_cast<uint8_t>(text[i])) return kFailed;
    }
    return 0;
  }

  int skip(int count) {
    if (count < buffered()) {
      consume(std::max(count, 0));
    } else if (r_.eof) {
      r_.rd = r_.wr = 0;
      return kEnd;
    } else {
      const int64_t target = saturating_add(position(), count);
      move_file(target - target % kBlock);
      if (!load_block(static_cast<int>(target % kBlock), kBlock)) {
        r_.eof = 1;
        return is(Dialect::kAac) ? kEnd : 0;
      }
    }
    if (is(Dialect::kAac) || is(Dialect::kAmr)) refill(0);
    return 0;
  }

  int64_t position() const {
    int64_t file_position = 0;
    r_.ops.getpos(r_.fh, &file_position);
    return file_position - buffered();
  }

  int get_size(int64_t* size) const {
    const int result = r_.ops.getsize(r_.fh, size);
    return is(Dialect::kAac) ? 0 : result;
  }

  int set_position(int64_t target, bool align) {
    const int64_t start = position();
    const bool is_buffered = target >= start && target - start < buffered();
    if (is(Dialect::kMpeg)) r_.eof = 0;
    if (!is_buffered) {
      int64_t size = 0;
      get_size(&size);
      if (target < 0 || target > size || (target == size && (is(Dialect::kFlac) || is(Dialect::kMpeg)))) {
        move_file(size);
        r_.rd = r_.wr = 0;
        return is(Dialect::kFlac) ? 0 : kEnd;
      }
    }
    r_.eof = 0;
    if (is_buffered) {
      consume(static_cast<int>(target - start));
      return 0;
    }
    const int offset = static_cast<int>(target % kBlock);
    if (!move_file(align ? target - offset : target) && is(Dialect::kFlac)) return kFileError;
    return (align ? load_block(offset, kBlock) : load_block(0, kBlock - offset)) ? 0 : kEnd;
  }

  int fill_up() {
    for (int reads = (r_.size - buffered() - 1) / kBlock; reads > 0; --reads) {
      append(std::min(kBlock, r_.size - r_.wr));
    }
    return buffered();
  }

 private:
  bool is(Dialect dialect) const { return dialect_ == dialect; }
  int buffered() const { return (r_.wr - r_.rd) & std::max(r_.size - 1, 0); }
  uint8_t byte(int offset) const { return r_.buf[(r_.rd + offset) & (r_.size - 1)]; }
  void consume(int count) { r_.rd = (r_.rd + count) & (r_.size - 1); }
  bool move_file(int64_t target) { return r_.ops.setpos(r_.fh, &target) == 0; }

  int append(int count) {
    const int got = std::clamp(r_.ops.read(r_.fh, r_.buf + r_.wr, count), 0, count);
    r_.wr = (r_.wr + got) & (r_.size - 1);
    return got;
  }

  // FLAC reads until it has the bytes it needs; the others read one block whenever there is room. The ring is
  // never filled completely, since equal indices mean empty.
  void refill(int64_t needed) {
    while (!r_.eof && r_.size - buffered() > kBlock && !(is(Dialect::kFlac) && buffered() >= needed)) {
      r_.eof = append(r_.wr < r_.rd ? kBlock : kBlock - r_.wr % kBlock) == 0;
      if (!is(Dialect::kFlac)) break;
    }
  }

  // Starts the ring afresh and passes `offset` bytes of it. False, with the ring empty, when there are fewer.
  bool load_block(int offset, int count) {
    r_.rd = r_.wr = 0;
    const int got = append(count);
    if (got < count && !is(Dialect::kAac)) r_.eof = 1;
    r_.rd = std::min(offset, got);
    return got > 0 && got >= offset;
  }

  kpix_ring& r_;
  const Dialect dialect_;
};

}  // namespace
}  // namespace kpix

using kpix::Dialect;
using kpix::Ring;

#define KPIX_DEFINE_RING_READER(prefix, dialect)                                                     \
  int prefix##_create(prefix* r, const kcmn_fal_ops* ops, int request) {                             \
    return Ring(r, dialect).create(*ops, request);                                                   \
  }                                                                                                  \
  int prefix##_delete(prefix* r) { return Ring(r, dialect).destroy(); }                              \
  int prefix##_peek1(prefix* r, int offset) {                                                        \
    return static_cast<int>(Ring(r, dialect).peek_number(offset, 1));                                \
  }                                                                                                  \
  int prefix##_read1(prefix* r) { return static_cast<int>(Ring(r, dialect).read_number(1)); }        \
  uint32_t prefix##_peek4(prefix* r, int offset) { return Ring(r, dialect).peek_number(offset, 4); } \
  uint32_t prefix##_read4(prefix* r) { return Ring(r, dialect).read_number(4); }                     \
  int prefix##_read(prefix* r, void* to, int count) { return Ring(r, dialect).read(to, count); }     \
  int prefix##_skip(prefix* r, int count) { return Ring(r, dialect).skip(count); }                   \
  int prefix##_setpos(prefix* r, const int64_t* target) {                                            \
    return Ring(r, dialect).set_position(*target, true);                                             \
  }                                                                                                  \
  int prefix##_getsize(prefix* r, int64_t* size) { return Ring(r, dialect).get_size(size); }         \
  int prefix##_getpos(prefix* r, int64_t* position) {                                                \
    *position = Ring(r, dialect).position();                                                         \
    return 0;                                                                                        \
  }

KPIX_DEFINE_RING_READER(kaacf_fal, Dialect::kAac)
KPIX_DEFINE_RING_READER(kamrf_fal, Dialect::kAmr)
KPIX_DEFINE_RING_READER(kflacf_fal, Dialect::kFlac)
KPIX_DEFINE_RING_READER(kmp123f_fal, Dialect::kMpeg)

int kaacf_fal_peek(kaacf_fal* r, void* to, int count) { return Ring(r, Dialect::kAac).peek(to, count); }
int kaacf_fal_setpos_wo_align(kaacf_fal* r, const int64_t* target) {
  return Ring(r, Dialect::kAac).set_position(*target, false);
}
int kamrf_fal_check_str(kamrf_fal* r, const char* text, int count) {
  return Ring(r, Dialect::kAmr).check(text, count);
}
int kflacf_fal_resize_buf(kflacf_fal* r, int request) { return Ring(r, Dialect::kFlac).resize(request); }
int kflacf_fal_bytes_peek(kflacf_fal* r) { return Ring(r, Dialect::kFlac).fill_up(); }
