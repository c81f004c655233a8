// The operations on a whole file.
#include "parsers/avi/demuxer.hpp"

using namespace kpix;
using namespace kpix::avi;

namespace {

// Null stands for a bad handle as well as for an index outside 0 to stream_count - 1. The handle
// is checked first, because the count is read through it.
kavids_handle* stream_at(kavid_handle* demuxer, int index) {
  const bool valid = handle_cast<kavid_handle>(demuxer) && index >= 0 && index < demuxer->stream_count;
  return valid ? demuxer->slots[index].get() : nullptr;
}

// The stream is open just for the length of the question and is closed whatever the answer. The
// checks run from argument to kind to state, so a bad index gives KAVID_ERR_ARGUMENT, and an audio
// stream gives KAVID_ERR_UNSUPPORTED without being opened.
template <class Ask>
int ask_video_stream(kavid_handle* demuxer, int index, Ask ask) {
  kavids_handle* stream = stream_at(demuxer, index);
  if (!stream) return KAVID_ERR_ARGUMENT;
  if (stream->kind != KAVID_STREAM_VIDEO) return KAVID_ERR_UNSUPPORTED;
  if (!kavids_open(demuxer, index, nullptr)) return KAVID_ERR_STATE;
  const int result = ask(stream);
  kavids_close(stream);
  return result;
}

}  // namespace

kavid_handle* kavid_create(const kcmn_fal_ops* ops, const int* cfg, kavid_info* info, int* err) {
  FileReader file;
  if (!ops || !file.open(*ops)) return fail_create(err, KAVID_ERR_READ);
  // From here on the owner frees the half-built demuxer on an early return; release() at the end
  // hands it to the caller.
  auto demuxer = make_owner<kavid_handle>();
  if (!demuxer) return fail_create(err, KAVID_ERR_MEMORY);
  demuxer->ops = *ops;
  // Set before the parse, which reads the mode at the movi list and may itself force it to
  // KAVID_INDEX_FULL.
  if (cfg) demuxer->index_mode = *cfg;
  if (const int result = parse_header(*demuxer, file); result != KPIX_PARSER_OK) {
    return fail_create(err, result);
  }
  // parse_header() insists on a movi list but not on a stream, so the count is checked here.
  if (demuxer->stream_count == 0) return fail_create(err, KAVID_ERR_STATE);
  describe(*demuxer);
  set_optional(info, demuxer->info);
  set_optional(err, KPIX_PARSER_OK);
  return demuxer.release();
}

kavid_handle* kavid_delete(kavid_handle* demuxer) {
  delete_handle<kavid_handle>(demuxer);
  return nullptr;
}

int kavid_get_info(kavid_handle* demuxer, kavid_info* info) {
  if (!handle_cast<kavid_handle>(demuxer)) return KAVID_ERR_ARGUMENT;
  set_optional(info, demuxer->info);
  return KPIX_PARSER_OK;
}

// The type of `info` picks the get_info() overload. A bad handle or index arrives there as a null
// stream.
int kavid_get_info_vid(kavid_handle* demuxer, int index, kavid_vid_info* info) {
  return get_info(stream_at(demuxer, index), info);
}

int kavid_get_info_aud(kavid_handle* demuxer, int index, kavid_aud_info* info) {
  return get_info(stream_at(demuxer, index), info);
}

int kavid_get_info_drm(kavid_handle* demuxer, int index, kavid_drm_info* info) {
  return get_info(stream_at(demuxer, index), info);
}

int kavid_get_format(kavid_handle* demuxer, int index, void* buf, int* len) {
  const kavids_handle* stream = stream_at(demuxer, index);
  return stream ? get_format(*stream, buf, len) : KAVID_ERR_ARGUMENT;
}

int kavid_get_strd(kavid_handle* demuxer, void* buf, int* len) {
  constexpr size_t kVersionAndSize = 8;
  if (!handle_cast<kavid_handle>(demuxer)) return KAVID_ERR_ARGUMENT;
  Bytes protection;
  // The first video stream with a "strd" payload wins. Its first eight bytes are left out of the
  // answer.
  for (const auto& stream : demuxer->streams()) {
    if (stream->kind == KAVID_STREAM_VIDEO && protection.empty()) protection = stream->protection;
  }
  return get_tail(protection, kVersionAndSize, buf, len);
}

int kavid_get_idx_table(kavid_handle* demuxer, int index, kpix_idx_entry* buf, int cap, int* size,
                        int* count) {
  return ask_video_stream(demuxer, index, [=](kavids_handle* stream) {
    return kavids_get_idx_table(stream, buf, cap, size, count);
  });
}

int kavid_get_keyfrm_avg_interval(kavid_handle* demuxer, int index, kpix_time* interval) {
  return ask_video_stream(demuxer, index, [=](kavids_handle* stream) {
    return kavids_get_keyfrm_avg_interval(stream, interval);
  });
}
