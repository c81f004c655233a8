// The input is an FLV file: reads, seeks and steps through each of its streams.
#include "fuzz/support.hpp"
#include "parsers/flv/kflvd.h"

using namespace kpix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file(data, size);
  kflvd_info info;
  kflvd_handle* container = kflvd_create(&file.ops, nullptr, &info, nullptr);
  for (int i = 0; i < info.stream_count; ++i) {
    kpix_idx_entry rows[8];
    kflvd_get_idx_table(container, i, rows, sizeof rows, nullptr, nullptr);

    kflvds_handle* stream = kflvds_open(container, i, nullptr);
    // A count of 1 makes read_frames fetch the format like a single frame: a call for the size,
    // then one into exactly that room. A format above 1 MiB is passed over.
    read_frames(1,
                [&](uint8_t* buffer, int, int* length) { return kflvds_get_format(stream, buffer, length); });
    read_and_seek(
        info.duration,
        [&](uint8_t* buffer, int room, int* length) {
          // The end time is asked for and dropped, while the start is declined with null.
          kpix_time end = 0;
          return kflvds_get_frm(stream, buffer, room, length, nullptr, &end);
        },
        [&](const kpix_time* target, kpix_time* landed, int mode) {
          // Without a target first, then with one, from which the next frames are read.
          kflvds_seek(stream, nullptr, landed, mode);
          kflvds_seek(stream, target, landed, mode);
        });
    kflvds_close(stream);
  }
  kflvd_delete(container);
  return 0;
}
