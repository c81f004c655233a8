// Regions of a file, and whole files, read into memory.
#include "common/file_reader.hpp"
#include "front/kpix.h"

int kpix_read_blk(const kcmn_fal_ops* ops, void* file, const kpix_file_region* region, void* buf) {
  // `read` takes its count as an int, hence the upper limit.
  if (region->size < 0 || region->size > INT_MAX || ops->setpos(file, &region->offset) != 0) {
    return KPIX_ERR_FAIL;
  }
  // A short read is a failure, though `buf` may be partly written.
  return ops->read(file, buf, static_cast<int>(region->size)) == region->size ? KPIX_OK : KPIX_ERR_FAIL;
}

int kpix_file_to_bitb(const kcmn_fal_ops* ops, void* file, int type, kpix_bitb* out) {
  kpix::FileReader reader;
  int64_t size = 0;
  if (!reader.borrow(*ops, file) || ops->getsize(file, &size) != 0 || size < 0) return KPIX_ERR_FAIL;
  if (size > INT_MAX) return KPIX_ERR_NOMEM;

  kpix::Array<uint8_t> block;
  // At least one byte is reserved, so an empty file also gets a block and null means that memory
  // ran out. `release` passes the block to the caller.
  out->data = block.reserve(std::max<int64_t>(size, 1)) ? block.release() : nullptr;
  if (!out->data) return KPIX_ERR_NOMEM;
  out->size = size;
  out->type = type;
  reader.seek(0);
  return reader.read(out->data, static_cast<size_t>(size)) ? KPIX_OK : KPIX_ERR_FAIL;
}
