// The ASF demuxer's operations on the input as a file.
#include "fuzz/support.hpp"
#include "parsers/asf/kwmfd.h"

using namespace kpix::fuzz;

namespace {

void exercise(kwmfds_handle* stream, kpix_time duration) {
  int size = 0;
  // Asks for the size with no buffer; the second call then fills a vector of exactly that size.
  kwmfds_get_format(stream, nullptr, &size);
  std::vector<uint8_t> format(size);
  kwmfds_get_format(stream, format.data(), &size);
  kwmfd_vid_info video;
  kwmfds_get_info_vid(stream, &video);
  // The name is touched only after success, since the record is otherwise not known to be filled.
  if (kwmfd_aud_info audio; kwmfds_get_info_aud(stream, &audio) == 0)
    touch(audio.name.data, audio.name.length);
  kpix_idx_entry table[8];
  // The room is given in bytes, 8 * 16 = 128, not in entries.
  kwmfds_get_idx_table(stream, table, sizeof table, nullptr, nullptr);

  read_and_seek(
      duration,
      [=](void* buffer, int room, int* length) {
        kwmfd_frm_detail detail;
        return kwmfds_get_frm(stream, buffer, room, length, nullptr, nullptr, &detail);
      },
      [=](const kpix_time* target, kpix_time* landed, int mode) {
        kwmfds_seek(stream, target, landed, mode);
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared first so that it outlives the demuxer, which is given the address of its operations.
  const InputFile file(data, size);
  kwmfd_info info;
  kwmfd_handle* demuxer = kwmfd_create(&file.ops, nullptr, &info, nullptr);
  if (!demuxer) return 0;
  touch(info.tags);
  if (const kwmfd_protection* p = info.protection) {
    // Touching each blob over its full length lets a sanitizer catch a pointer or length that
    // leaves its memory.
    for (const kwmfd_blob& blob :
         {p->secret_data, p->key_id, p->license_url, p->extended_data, p->system_data})
      touch(blob.data, blob.length);
  }
  // At most three streams bound the time one input takes.
  for (int index = 0; index < std::min(info.stream_count, 3); ++index) {
    if (kwmfds_handle* stream = kwmfds_open(demuxer, index, nullptr)) exercise(stream, info.duration);
  }
  kwmfd_delete(demuxer);
  return 0;
}
