// The input is a FLAC file.
#include "fuzz/audio_support.hpp"
#include "parsers/flac/kflacfd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The lambda adds three FLAC operations to the create, delete, read and seek that the template
  // arguments already name.
  kpix::fuzz::run_audio_parser<kflacfd_info, kflacfd_create, kflacfd_delete, kflacfd_get_frm, kflacfd_seek>(
      data, size, 0, [](kflacfd_handle* parser) {
        kflacfd_check_flac(parser);
        kflacfd_parse_meta(parser);
        kflacfd_find_prev_frm(parser, nullptr);
      });
  return 0;
}
