/*
 * Implements the file operations twice, once over a POSIX descriptor and once over a block of
 * memory, and bundles each set into a kcmn_fal_ops table. The table carries a path or a memory
 * description as its context, which the open operation turns into a heap object that serves as the
 * file handle. Both handle types begin with the same position record, so one set of position
 * functions serves both tables. Reads and writes start at that position and advance it by what
 * they transferred.
 */
#include "common/file_access.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/memory.hpp"

namespace kpix {
namespace {

constexpr int kFailed = -1;

// Both kinds of file keep their position here, so that moving it costs no system call.
struct Position {
  int64_t position = 0;
};

// Position has to stay the first base, at offset 0, here and in MemoryFile: the position functions
// cast the bare handle straight to it.
struct PathFile : Position {
  ~PathFile() {
    if (descriptor >= 0) close(descriptor);
  }
  int descriptor = -1;
};

struct MemoryFile : Position {
  kcmn_fal_mem_src source = {};
};

template <class File>
int close_file(void* file) {
  // Takes the handle back from the release() in the open functions; leaving the scope destroys it,
  // which for a PathFile also closes the descriptor.
  const Owner<File> owner(static_cast<File*>(file));
  return 0;
}

int get_position(void* file, int64_t* position) {
  if (!file || !position) return kFailed;
  *position = static_cast<Position*>(file)->position;
  return 0;
}

int set_position(void* file, const int64_t* position) {
  // A position beyond the end is accepted; what that means is left to the next read or write.
  if (!file || !position || *position < 0) return kFailed;
  static_cast<Position*>(file)->position = *position;
  return 0;
}

int skip_forward(void* file, const int64_t* delta) {
  int64_t position = 0;
  if (!delta || *delta < 1 || get_position(file, &position) != 0) return kFailed;
  // The sum is checked for overflow, and the stored position changes only when it fits.
  return __builtin_add_overflow(position, *delta, &position) ? kFailed : set_position(file, &position);
}

void* kcmn_mfal_open(const kcmn_fal_ops* table, int mode) {
  auto file = make_owner<PathFile>();
  if (!file) return nullptr;
  // There is no O_TRUNC, so opening an existing file for writing keeps its contents. The 0644
  // below matters only when O_CREAT makes a new file.
  const int access = mode & KCMN_FAL_WRITE ? O_RDWR | O_CREAT : O_RDONLY;
  file->descriptor = open(static_cast<const char*>(table->user[KCMN_FAL_CONTEXT]), access | O_CLOEXEC, 0644);
  // On failure the owner still holds the object and frees it; its destructor skips the negative
  // descriptor.
  return file->descriptor < 0 ? nullptr : file.release();
}

template <class Call, class Buffer>
int transfer(Call call, void* handle, Buffer* buffer, int count) {
  auto& file = *static_cast<PathFile*>(handle);
  if (count < 0) return kFailed;
  ssize_t done;
  do {
    // pread and pwrite take the offset as an argument and leave the descriptor's own offset alone,
    // so the position kept here is the only one that counts. A call interrupted by a signal before
    // moving any data is repeated.
    done = call(file.descriptor, buffer, static_cast<size_t>(count), file.position);
  } while (done < 0 && errno == EINTR);
  if (done > 0) file.position += done;
  return static_cast<int>(done);
}

int kcmn_mfal_read(void* file, void* buffer, int count) { return transfer(pread, file, buffer, count); }

int kcmn_mfal_write(void* file, const void* buffer, int count) {
  return transfer(pwrite, file, buffer, count);
}

int kcmn_mfal_getsize(void* file, int64_t* size) {
  // This moves the descriptor's own offset, which no transfer uses.
  const off_t end = lseek(static_cast<PathFile*>(file)->descriptor, 0, SEEK_END);
  if (end < 0) return kFailed;
  *size = end;
  return 0;
}

void* kcmn_mfal_mem_open(const kcmn_fal_ops* table, int /*mode*/) {
  auto file = table ? make_owner<MemoryFile>() : nullptr;
  // Copies the pointer and the size, not the bytes, so a later change to the description does not
  // reach a file already open.
  if (file) file->source = *static_cast<const kcmn_fal_mem_src*>(table->user[KCMN_FAL_CONTEXT]);
  return file.release();
}

// Calls copy(the block at the position, count) for what the block holds of `count` bytes. Beyond the end
// the count is negative.
template <class Copy>
int access_block(void* handle, const void* buffer, int count, Copy copy) {
  if (!handle || !buffer || count < 1) return kFailed;
  auto& file = *static_cast<MemoryFile*>(handle);
  // With size 100 and position 90, a count of 20 becomes 10. At position 130 it becomes -30, so
  // nothing is copied and the position stays. A write therefore never goes beyond the block's
  // size.
  count = static_cast<int>(std::clamp<int64_t>(file.source.size - file.position, INT_MIN, count));
  if (count > 0) {
    copy(file.source.data + file.position, static_cast<size_t>(count));
    file.position += count;
  }
  return count;
}

int kcmn_mfal_mem_read(void* file, void* buffer, int count) {
  return access_block(file, buffer, count, [&](uint8_t* block, size_t n) { std::memcpy(buffer, block, n); });
}

int kcmn_mfal_mem_write(void* file, const void* buffer, int count) {
  return access_block(file, buffer, count, [&](uint8_t* block, size_t n) { std::memcpy(block, buffer, n); });
}

int kcmn_mfal_mem_getsize(void* file, int64_t* size) {
  if (!file || !size) return kFailed;
  *size = static_cast<MemoryFile*>(file)->source.size;
  return 0;
}

kcmn_fal_ops with_context(kcmn_fal_ops ops, const void* context) {
  // `query` is set in neither table and stays null.
  ops.getpos = get_position;
  ops.setpos = set_position;
  ops.skip = skip_forward;
  ops.user[KCMN_FAL_CONTEXT] = const_cast<void*>(context);
  return ops;
}

}  // namespace

kcmn_fal_ops path_ops(const char* path) {
  return with_context({.open = kcmn_mfal_open,
                       .close = close_file<PathFile>,
                       .read = kcmn_mfal_read,
                       .write = kcmn_mfal_write,
                       .getsize = kcmn_mfal_getsize},
                      path);
}

kcmn_fal_ops memory_ops(const kcmn_fal_mem_src* source) {
  return with_context({.open = kcmn_mfal_mem_open,
                       .close = close_file<MemoryFile>,
                       .read = kcmn_mfal_mem_read,
                       .write = kcmn_mfal_mem_write,
                       .getsize = kcmn_mfal_mem_getsize},
                      source);
}

const char* file_name(const kcmn_fal_ops& ops) {
  // The open function tells the two kinds apart: a memory table's context is a kcmn_fal_mem_src,
  // not text.
  return ops.open == kcmn_mfal_mem_open ? nullptr : static_cast<const char*>(ops.user[KCMN_FAL_CONTEXT]);
}

}  // namespace kpix
