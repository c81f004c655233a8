// The input is a Matroska file: every stream is described, read and sought.
#include "fuzz/support.hpp"
#include "parsers/matroska/kmkvd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kpix::fuzz;
  const InputFile file(data, size);
  // The flag comes from the file's size, so both settings get tried without taking a byte from the
  // input, which stays a plain Matroska file.
  const uint8_t config = size & KMKVD_KEEP_BLOCK_TIMES;
  kmkvd_info info;
  kmkvd_handle* demuxer = kmkvd_create(&file.ops, &config, &info, nullptr);
  if (!demuxer) return 0;
  touch(info.tags);
  // At most four streams, so that a file declaring many does not take up the run.
  for (int i = 0; i < std::min(info.stream_count, 4); ++i) {
    kmkvd_vid_info video;
    kmkvd_aud_info audio;
    kmkvd_get_info_vid(demuxer, i, &video);
    kmkvd_get_info_aud(demuxer, i, &audio);
    touch(audio.name.data, audio.name.length);
    // A count of 1 fetches the format as if it were one frame, into a buffer of exactly the size
    // it reports.
    read_frames(
        1, [&](uint8_t* buffer, int, int* length) { return kmkvd_get_format(demuxer, i, buffer, length); });
    kpix_idx_entry table[8];
    kmkvd_get_idx_table(demuxer, i, table, sizeof table, nullptr, nullptr);

    kmkvds_handle* stream = kmkvds_open(demuxer, i, nullptr);
    kpix_time start, end;
    read_and_seek(
        info.duration,
        [&](uint8_t* buffer, int room, int* length) {
          return kmkvds_get_frm(stream, buffer, room, length, &start, &end);
        },
        [&](const kpix_time* target, kpix_time* landed, int mode) {
          kmkvds_seek(stream, target, landed, mode);
        });
  }
  kmkvd_delete(demuxer);
  return 0;
}
