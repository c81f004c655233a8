// The input is an MP4 file: asks the demuxer for all it knows, then reads and seeks in each track.
#include "fuzz/support.hpp"
#include "parsers/mp4/stream.hpp"

namespace {

using namespace kpix::fuzz;

void ask_about_track(kmp4fd_handle* demuxer, int index) {
  kmp4fd_vid_info video;
  kmp4fd_aud_info audio;
  kmp4fd_get_info_vid(demuxer, index, &video);
  kmp4fd_get_info_aud(demuxer, index, &audio);
  touch(audio.name.data, audio.name.length);
  int length = 0, count = 0;
  // With no buffer and no room, this call only reports the table's length in bytes and its count
  // of rows.
  if (kmp4fd_get_idx_table(demuxer, index, nullptr, 0, &length, &count) != 0) return;
  // The vector is sized by the count while the room below is the length, so if the two disagree
  // the sanitizers see the overrun.
  std::vector<kpix_idx_entry> rows(count);
  kmp4fd_get_idx_table(demuxer, index, rows.data(), length, &length, nullptr);
}

void play(kmp4fds_handle* stream, kpix_time duration, size_t file_size) {
  const auto get_frm = [&](uint8_t* buffer, int room, int* size) {
    // For a 1000-byte file a length of 4003 passes and 4004 is refused, since 4004 / 4 is 1001. A
    // negative length becomes huge as size_t and is refused too. The error stops read_frames
    // before it allocates.
    const int result = kmp4fds_get_frm(stream, buffer, room, size, nullptr, nullptr);
    // The length is only what the file claims; buffers for such claims would take most of the run.
    return result == 0 && static_cast<size_t>(*size) / 4 > file_size ? KMP4FD_ERR_IO : result;
  };
  read_and_seek(duration, get_frm, [&](kpix_time* target, kpix_time* landed, int mode) {
    kmp4fds_seek(stream, nullptr, landed, mode);
    kmp4fds_seek(stream, target, landed, mode);
  });
  kpix_time landed = 0;
  // One variable is both target and result: it asks for time 0 and then holds where the seek
  // landed, from which the steps start.
  kmp4fds_seek(stream, &landed, &landed, KPIX_SEEK_AT_OR_BEFORE);
  // The format is fetched again after each step, because an MP4 track may change its sample
  // description along the way.
  for (int i = 0; i < 3 && kpix::mp4::step_to_next_key_frame(stream, landed); ++i) {
    read_frames(1, [&](uint8_t* buffer, int, int* size) { return kmp4fds_get_format(stream, buffer, size); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file(data, size);
  kmp4fd_info info;
  kmp4fd_handle* demuxer = kmp4fd_create(&file.ops, 0, &info, nullptr);
  if (!demuxer) return 0;
  touch(info.tags);
  // Either record may be absent, which is a null pointer.
  for (const kmp4fd_protection* protection : {info.piff_header, info.pssh}) {
    if (protection) touch(protection->data, protection->size);
  }
  for (int index = 0; index < info.stream_count; ++index) {
    ask_about_track(demuxer, index);
    kmp4fds_handle* stream = kmp4fds_open(demuxer, index, nullptr);
    if (stream) play(stream, info.duration, size);
    kmp4fds_close(stream);
  }
  kmp4fd_delete(demuxer);
  return 0;
}
