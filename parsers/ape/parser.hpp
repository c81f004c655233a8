// The state of the APE parser.
#pragma once

#include "parsers/ape/kapefd.h"
#include "parsers/support/chunk_source.hpp"

struct kapefd_handle : kpix::Handle<kpix::fourcc_be("APEF")>, kpix::ChunkSource {
  kapefd_info info = {};
  kpix::Array<uint32_t> seek_table;  // may be shorter or longer than the frames are many
  uint32_t frame = 0;                // the number of the next one
  uint32_t block_offset = 0;         // for the head of the frame after a seek
};
