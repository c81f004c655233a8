// The container and its streams: creation, records and the key-frame table.
#include "parsers/flv/demuxer.hpp"

namespace kpix::flv {
namespace {

// The count goes to 1 and stays there, so a type seen again adds no second stream.
void add_stream(kflvd_info& info, int type) {
  int32_t& count = type == KFLVD_TAG_VIDEO ? info.video_count : info.audio_count;
  if (std::exchange(count, 1) == 0) info.kind[info.stream_count++] = type;
}

// For writers that leave the header's flags clear.
void probe_streams(FileReader& file, int64_t position, kflvd_info& info) {
  constexpr int kProbedTypes = 10;
  kflvd_tag tag;
  for (int i = 0; i < kProbedTypes && info.stream_count < KFLVD_MAX_STREAMS && read_tag(file, position, tag);
       ++i) {
    if (is_media_tag(tag.type)) add_stream(info, tag.type);
    // An unknown type byte moves the search on by a single byte, and each such move uses up one of
    // the ten tries.
    position = is_known_tag(tag.type) ? position_after(tag) : position + 1;
  }
}

// E.2.
int read_header(FileReader& file, kflvd_handle& container) {
  constexpr int kVersion = 1, kHasVideo = 1, kHasAudio = 4;
  ByteReader signature = file.sub(3);
  if (!signature.ok()) return KFLVD_ERR_FAIL;
  if (!signature.accept("FLV")) return KFLVD_ERR_FORMAT;
  if (file.u8() != kVersion) return file.ok() ? KFLVD_ERR_FORMAT : KFLVD_ERR_FAIL;
  const int flags = file.u8();
  // The header stores its own length, and the first tag follows the four-byte size field behind
  // it: a length of 9 gives 13. Widening before the addition keeps a large length from wrapping.
  container.first_tag = container.data_start = int64_t{file.be32()} + kTagTrailerSize;
  if (!file.ok()) return KFLVD_ERR_IO;

  kflvd_info& info = container.info;
  // Audio is added first, so in a file that flags both, stream 0 is audio and stream 1 is video.
  if (flags & kHasAudio) add_stream(info, KFLVD_TAG_AUDIO);
  if (flags & kHasVideo) add_stream(info, KFLVD_TAG_VIDEO);
  if (info.stream_count == 0) probe_streams(file, container.first_tag, info);
  return info.stream_count == 0 ? KFLVD_ERR_FORMAT : 0;
}

// A failure after the allocation leaves a partly filled container with the caller's Owner, which
// must not release it as a result.
int create(const kcmn_fal_ops* ops, kpix_time hint, Owner<kflvd_handle>& container) {
  FileReader file;
  if (!ops || !file.open(*ops)) return KFLVD_ERR_IO;
  container = make_owner<kflvd_handle>();
  if (!container) return KFLVD_ERR_MEMORY;
  container->ops = *ops;
  if (const int result = read_header(file, *container)) return result;
  container->file_size = file.size();
  if (container->file_size == 0) return KFLVD_ERR_IO;

  // A file plays without its metadata.
  read_metadata(file, container->first_tag, container->metadata, container->data_start);
  kflvd_info& info = container->info;
  // A nonzero hint from the caller overrides the duration in the metadata.
  info.duration = hint != 0 ? hint : time_of_seconds(container->metadata.duration);
  info.seekable = 1;
  info.regions[info.region_count++] = {.offset = container->data_start,
                                       .size = container->file_size - container->data_start};
  for (int i = 0; i < info.stream_count; ++i) {
    const int result = set_up_slot(file, *container, i, container->slots[i]);
    // Only lack of memory keeps its own code; any other failure of a slot makes the whole file a
    // format error.
    if (result != 0) return result == KFLVD_ERR_MEMORY ? result : KFLVD_ERR_FORMAT;
    info.fourcc[i] = container->slots[i].codec;
  }
  return 0;
}

// An absent or unusable table is no error: the index stays empty, and kflvds_get_idx_table() then
// answers KFLVD_ERR_NO_INDEX. This moves the stream's file, so open_stream() seeks to the first
// tag afterwards.
int build_index(const kflvd_metadata& metadata, kflvds_handle& stream) {
  if (metadata.keyframe_count == 0) return 0;
  stream.file.seek(whole_part<int64_t>(metadata.file_positions.values[0]));
  // Only the first position is tested. If no known tag type stands there, the whole table is
  // dropped.
  if (!is_known_tag(stream.file.u8())) {
    log_line(Log::kWarning, kLogTag, "kflv first tag_header type is invalid");
    return 0;
  }
  if (!stream.index.resize_for_overwrite(metadata.keyframe_count)) {
    for (const char* line : {"kflvd_mblk_elem_add() failed", "kflvd_kf_build_metadata() failed",
                             "keyframe cache from metadata: failed"}) {
      log_line(Log::kError, kLogTag, "%s", line);
    }
    return KFLVD_ERR_MEMORY;
  }
  for (int i = 0; i < metadata.keyframe_count; ++i) {
    stream.index[i] = {time_of_seconds(metadata.times.values[i]),
                       whole_part<int64_t>(metadata.file_positions.values[i])};
  }
  return 0;
}

// Null stands for both a bad handle and an index out of range, so callers need just one test.
const kflvd_slot* slot_of(kflvd_handle* container, int index) {
  const bool known =
      handle_cast<kflvd_handle>(container) && index >= 0 && index < container->info.stream_count;
  return known ? &container->slots[index] : nullptr;
}

const kflvd_slot* slot_of(kflvds_handle* stream) {
  return handle_cast<kflvds_handle>(stream) ? &stream->slot : nullptr;
}

int open_stream(kflvd_handle* container, int index, Owner<kflvds_handle>& stream) {
  const kflvd_slot* slot = slot_of(container, index);
  if (!slot) return KFLVD_ERR_FAIL;
  stream = make_owner<kflvds_handle>();
  if (!stream) return KFLVD_ERR_MEMORY;
  stream->ops = container->ops;
  stream->slot = *slot;
  // The copied slot still points at the container's configuration. Without this line set_config()
  // would free that buffer, and the container would be left with a dangling pointer.
  stream->slot.config = nullptr;
  if (!set_config(stream->slot, bytes_of(slot->config, slot->config_length))) return KFLVD_ERR_MEMORY;
  if (!stream->file.open(stream->ops, KCMN_FAL_STREAM | (stream->is_video() ? KCMN_FAL_VIDEO : 0))) {
    return KFLVD_ERR_IO;
  }
  const int result = build_index(container->metadata, *stream);
  // Must follow build_index(), so that the first frame read starts its search at the first tag.
  stream->file.seek(slot->first_tag);
  return result;
}

// Serves video and audio alike, which is why both structures must have the same size.
int copy_info(const kflvd_slot* slot, void* out) {
  static_assert(sizeof(kflvd_vid_info) == sizeof(kflvd_aud_info));
  if (!slot || !out) return KFLVD_ERR_FAIL;
  std::memcpy(out, &slot->info, sizeof slot->info);
  return 0;
}

// A null buffer asks for the length alone. The buffer's own size is not passed in, so it must hold
// as many bytes as that first call reported. An empty configuration sets the length to 0 and gives
// KFLVD_ERR_FORMAT.
int copy_config(const kflvd_slot* slot, void* buffer, int* length) {
  if (!slot) return KFLVD_ERR_FAIL;
  set_optional(length, slot->config_length);
  if (buffer) copy_bytes(buffer, bytes_of(slot->config, slot->config_length));
  return slot->config_length == 0 ? KFLVD_ERR_FORMAT : 0;
}

}  // namespace

// The adopting array is a temporary that frees the buffer at the end of the statement. The pointer
// becomes null, so a second call does no harm.
void free_config(kflvd_slot& slot) {
  Array<uint8_t>::adopt(std::exchange(slot.config, nullptr), 0);
  slot.config_length = 0;
}

// The old configuration is freed first, so `config` must not point into it. If the copy fails, the
// slot is left with no configuration and length 0.
bool set_config(kflvd_slot& slot, Bytes config) {
  free_config(slot);
  Array<uint8_t> copy;
  if (!copy.append(config)) return false;
  slot.config_length = copy.isize();
  slot.config = copy.release();
  return true;
}

}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

// Both outputs are filled on failure too: `err` with the reason and `info` with zeros. A null
// duration means no hint.
kflvd_handle* kflvd_create(const kcmn_fal_ops* ops, const kpix_time* duration, kflvd_info* info, int* err) {
  Owner<kflvd_handle> container;
  const int result = create(ops, duration ? *duration : 0, container);
  set_optional(err, result);
  set_optional(info, result == 0 ? container->info : kflvd_info{});
  if (result == 0) return container.release();
  log_line(Log::kError, kLogTag, "kflvd_create() failed");
  return nullptr;
}

// Returns null so that a caller can clear its pointer in the same statement.
kflvd_handle* kflvd_delete(kflvd_handle* container) {
  delete_handle<kflvd_handle>(container);
  return nullptr;
}

int kflvd_get_info(kflvd_handle* container, kflvd_info* info) {
  if (!handle_cast<kflvd_handle>(container) || !info) return KFLVD_ERR_FAIL;
  *info = container->info;
  return 0;
}

int kflvd_get_info_vid(kflvd_handle* container, int index, kflvd_vid_info* out) {
  return copy_info(slot_of(container, index), out);
}

int kflvd_get_info_aud(kflvd_handle* container, int index, kflvd_aud_info* out) {
  return copy_info(slot_of(container, index), out);
}

int kflvd_get_format(kflvd_handle* container, int index, void* buf, int* len) {
  return copy_config(slot_of(container, index), buf, len);
}

int kflvd_get_idx_table(kflvd_handle* container, int index, kpix_idx_entry* buf, int buf_bytes, int* bytes,
                        int* count) {
  const kflvd_slot* slot = slot_of(container, index);
  if (!slot) return KFLVD_ERR_FAIL;
  if (slot->type != KFLVD_TAG_VIDEO) return KFLVD_ERR_NO_INDEX;
  int result = 0;
  // The index belongs to a stream, not to the container, so one is opened just for this query and
  // closed on return.
  const Owner<kflvds_handle> stream(kflvds_open(container, index, &result));
  if (stream) return kflvds_get_idx_table(stream.get(), buf, buf_bytes, bytes, count);
  log_line(Log::kWarning, kLogTag, "kflvds_open failed");
  return result;
}

kflvds_handle* kflvds_open(kflvd_handle* container, int index, int* err) {
  Owner<kflvds_handle> stream;
  const int result = open_stream(container, index, stream);
  set_optional(err, result);
  if (result == 0) return stream.release();
  log_line(Log::kError, kLogTag, "kflvds_open() failed");
  return nullptr;
}

void kflvds_close(kflvds_handle* stream) { delete_handle<kflvds_handle>(stream); }

int kflvds_get_info_vid(kflvds_handle* stream, kflvd_vid_info* out) {
  return copy_info(slot_of(stream), out);
}
int kflvds_get_info_aud(kflvds_handle* stream, kflvd_aud_info* out) {
  return copy_info(slot_of(stream), out);
}
int kflvds_get_format(kflvds_handle* stream, void* buf, int* len) {
  return copy_config(slot_of(stream), buf, len);
}

int kflvds_get_idx_table(kflvds_handle* stream, kpix_idx_entry* buf, int buf_bytes, int* bytes, int* count) {
  if (!slot_of(stream)) return KFLVD_ERR_FAIL;
  if (!stream->is_video() || stream->index.empty()) return KFLVD_ERR_NO_INDEX;
  static_assert(sizeof(kpix_idx_entry) <= sizeof(flv::KeyFrame), "the size fits an int, as the index's does");
  const int size = stream->index.isize() * int{sizeof(kpix_idx_entry)};
  // Size and count are set before the buffer is looked at, so they are known after a null buffer
  // and after KFLVD_ERR_BUFFER. If an entry took 8 bytes, 100 key frames would report 800.
  set_optional(bytes, size);
  set_optional(count, stream->index.isize());
  if (!buf) return 0;
  if (buf_bytes < size) return KFLVD_ERR_BUFFER;
  // Callers get the times only; the file positions stay inside the index.
  for (const flv::KeyFrame& key : stream->index) *buf++ = {.time = key.time};
  return 0;
}
