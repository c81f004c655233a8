// The state of the DSDIFF parser.
#pragma once

#include "parsers/dsdiff/kdfffd.h"
#include "parsers/support/chunk_source.hpp"
#include "parsers/tags/tag_store.hpp"

struct kdfffd_handle : kpix::Handle<kpix::fourcc_be("DFFF")>, kpix::ChunkSource {
  kdfffd_info info = {};
  kpix::TagStore tags;
};

namespace kpix::dsdiff {

// The form chunk's header, and then the chunks inside it. 0 or a kdfffd_err.
int kdfffd_check_dff(kdfffd_handle& parser);
int kdfffd_parse_chunk(kdfffd_handle& parser);

}  // namespace kpix::dsdiff
