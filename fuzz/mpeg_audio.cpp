// The input is an MPEG audio file.
#include "fuzz/audio_support.hpp"
#include "parsers/mpeg_audio/kmp123fd.h"

// The lambda adds a request for the info with nowhere to put it; the template arguments already
// name the other operations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kpix::fuzz::run_audio_parser<kmp123fd_info, kmp123fd_create, kmp123fd_delete, kmp123fd_get_frm,
                               kmp123fd_seek>(
      data, size, 0, [](kmp123fd_handle* parser) { kmp123fd_get_info(parser, nullptr); });
  return 0;
}
