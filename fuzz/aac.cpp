// The input is an AAC file, and also a raw data block. Its size chooses the duration hint and the block's
// rate.
#include "fuzz/audio_support.hpp"
#include "parsers/aac/kaacfd_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kaacd_input input = {data, static_cast<int>(size)};
  int bytes, channels;
  if (kaacfd_kaacd_pre(input.size % 32 * 3000, &input, &bytes, &channels) == 0)
    kpix::fuzz::touch(data, bytes);

  kpix::fuzz::run_audio_parser<kaacfd_info, kaacfd_create, kaacfd_delete, kaacfd_get_frm, kaacfd_seek>(
      data, size, 1 - input.size % 4, [](kaacfd_handle* parser) {
        uint8_t config[2];
        kaacfd_frame frame;
        kaacfd_get_fmt(parser, config, sizeof config, nullptr);
        kaacfd_seek_frm(parser, &frame);
      });
  return 0;
}
