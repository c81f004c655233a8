// The library's own two tables of file operations.
#pragma once

#include "common/kcmn_fal.h"

namespace kpix {

// The argument becomes the table's open context, and must outlive every file opened through it.
kcmn_fal_ops path_ops(const char* path);
kcmn_fal_ops memory_ops(const kcmn_fal_mem_src* source);

// The name of a table's file, or null: a block of memory has none, and a caller's table need not give one.
const char* file_name(const kcmn_fal_ops& ops);

}  // namespace kpix
