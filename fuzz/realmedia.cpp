// The input is a RealMedia or RealAudio file: reads and seeks each of its streams.
#include "fuzz/support.hpp"
#include "parsers/realmedia/krmfd.h"

using namespace kpix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file(data, size);
  krmfd_info info;
  krmfd_handle* container = krmfd_create(&file.ops, 0, &info, nullptr);
  if (!container) return 0;
  touch(info.tags);
  for (int i = 0; i < info.stream_count; ++i) {
    krmfd_aud_info audio;
    krmfd_get_info_aud(container, i, &audio);
    kpix_idx_entry rows[8];
    // The room is in bytes, for eight entries at most.
    krmfd_get_idx_table(container, i, rows, sizeof rows, nullptr, nullptr);

    krmfds_handle* stream = krmfds_open(container, i, nullptr);
    // A step without a target is tried once, before a frame has been read; the seeks below all
    // have one.
    krmfds_seek(stream, nullptr, nullptr, KPIX_SEEK_NEXT);
    read_and_seek(
        info.duration,
        [&](uint8_t* buffer, int room, int* length) {
          // Neither of the frame's times is asked for.
          return krmfds_get_frm(stream, buffer, room, length, nullptr, nullptr);
        },
        [&](const kpix_time* target, kpix_time* landed, int mode) {
          krmfds_seek(stream, target, landed, mode);
        });
    // A stream is closed before the container it was opened from is deleted, and before the next
    // is opened.
    krmfds_close(stream);
  }
  krmfd_delete(container);
  return 0;
}
