// The AVI demuxer's operations on the input as a file, in every index mode.
#include "fuzz/support.hpp"
#include "parsers/avi/kavid_tools.h"

using namespace kpix::fuzz;

namespace {

// Asks get(buffer, &size) for its size, then to fill exactly that much.
template <class Get>
void fetch(Get get) {
  // The first call passes no buffer and collects the size. If that stays at 0, the second call
  // gets an empty vector, whose data() may be null.
  int size = 0;
  get(nullptr, &size);
  std::vector<uint8_t> bytes(size);
  get(bytes.data(), &size);
}

void exercise(kavids_handle* stream, kpix_time duration) {
  fetch([=](void* buffer, int* size) { kavids_get_format(stream, buffer, size); });
  if (kavid_aud_info audio; kavids_get_info_aud(stream, &audio) == 0)
    touch(audio.name.data, audio.name.length);
  kpix_idx_entry table[8];
  // The room is given in bytes, enough for eight entries however many the stream has.
  kavids_get_idx_table(stream, table, sizeof table, nullptr, nullptr);
  kpix_time interval = 0;
  kavids_get_keyfrm_avg_interval(stream, &interval);

  read_and_seek(
      duration,
      [=](void* buffer, int room, int* size) {
        return kavids_get_frm(stream, buffer, room, size, nullptr, nullptr);
      },
      [=](const kpix_time* target, kpix_time* landed, int mode) {
        // The seek without a target comes first, so the frames that read_and_seek reads next
        // follow the seek to the target.
        kavids_seek(stream, nullptr, landed, mode);
        kavids_seek(stream, target, landed, mode);
      });
  // The dump takes its room by value as well: 0 on the sizing call, then the size that call
  // reported.
  fetch([=](void* buffer, int* size) { kavids_dump(stream, buffer, size, *size); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file(data, size);
  // The file is demuxed afresh in each index mode, and a mode that refuses it leaves the others to
  // run.
  for (const int index_mode : {KAVID_INDEX_FULL, KAVID_INDEX_NONE, KAVID_INDEX_SEEK_ONLY}) {
    kavid_info info;
    kavid_handle* demuxer = kavid_create(&file.ops, &index_mode, &info, nullptr);
    if (!demuxer) continue;
    touch(info.tags);
    fetch([=](void* buffer, int* length) { kavid_get_strd(demuxer, buffer, length); });
    fetch([=](void* buffer, int* length) { kavid_dump(demuxer, buffer, length, *length); });
    for (int index = 0; index < std::min(info.stream_count, 3); ++index) {
      if (kavids_handle* stream = kavids_open(demuxer, index, nullptr)) exercise(stream, info.duration);
    }
    kavid_delete(demuxer);
  }
  return 0;
}
