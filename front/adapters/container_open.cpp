/*
 * Turns a freshly created demuxer into a filled handle and details. A format's open function
 * constructs a ContainerOpen, adds its streams and ends with finish(), which copies the details
 * into the handle; on any earlier return the destructor closes everything. Entry i of the video
 * descriptors and entry i of the handle's streams belong together, which extraction relies on. The
 * probes look at the video added last, so they must run before the next one is added.
 */
#include "common/bit_reader.hpp"
#include "front/adapters/container.hpp"
#include "front/adapters/covers.hpp"
#include "platform/log.hpp"

namespace kpix {
namespace {

// Gives null once the array is full and leaves the count alone, so the count never passes the
// array's end.
template <class Descriptor, size_t N>
Descriptor* next_descriptor(Descriptor (&descriptors)[N], int32_t& count) {
  return count < static_cast<int32_t>(N) ? &descriptors[count++] : nullptr;
}

bool has_details(int codec_id) {
  return codec_id == KPIX_CODEC_MPEG4 || codec_id == KPIX_CODEC_H264 || codec_id == KPIX_CODEC_HEVC;
}

// Clears the handle as it closes, so container_close() skips this stream later and an extraction
// opens it anew.
void close_stream(const Demuxer& demuxer, VideoStream& stream) {
  if (stream.handle) demuxer.stream_close(std::exchange(stream.handle, nullptr));
}

}  // namespace

ContainerOpen::ContainerOpen(const Container& container, kpix_handle& handle, kpix_details& details,
                             void* demuxer)
    : container_(container), handle_(handle), details_(details) {
  handle.parser = demuxer;
  // Everything but media_type is reset, which also starts the stream counts at 0. Fields set by an
  // open function must therefore be set after this constructor.
  details = {.media_type = details.media_type};
}

ContainerOpen::~ContainerOpen() {
  if (!finished_) container_close(container_, &handle_);
}

kpix_vid_desc* ContainerOpen::add_video(int number) {
  kpix_vid_desc* video = next_descriptor(details_.vid, details_.video_count);
  // The count has already moved on, so the new entry is at count - 1. Assigning the whole entry
  // also drops what an earlier use left in it.
  if (video) handle_.streams[details_.video_count - 1] = {.number = number};
  return video;
}

kpix_aud_desc* ContainerOpen::add_audio() { return next_descriptor(details_.aud, details_.audio_count); }

kpix_txt_desc* ContainerOpen::add_text() { return next_descriptor(details_.txt, details_.text_count); }

bool ContainerOpen::read_config(int number, Array<uint8_t>& config) const {
  return load_config(config, [&](uint8_t* buffer, int* size) {
    return container_.demuxer.get_format(handle_.parser, number, buffer, size);
  });
}

// Needs a video already added with its codec_id filled in, since that is read back from the
// descriptor.
kpix_detail_bits ContainerOpen::probe_config() const {
  const int index = details_.video_count - 1;
  const int codec_id = details_.vid[index].codec_id;
  Array<uint8_t> config;
  if (!has_details(codec_id) || !read_config(handle_.streams[index].number, config)) return 0;
  return kpix_get_details(codec_id, config.data(), config.isize());
}

kpix_detail_bits ContainerOpen::probe_first_frame(Afterwards afterwards) {
  const Demuxer& demuxer = container_.demuxer;
  const int codec_id = details_.vid[details_.video_count - 1].codec_id;
  VideoStream& stream = handle_.streams[details_.video_count - 1];
  // HEVC has detail bits only where a container carries its configuration.
  if (!has_details(codec_id) || codec_id == KPIX_CODEC_HEVC) return 0;
  stream.handle = demuxer.stream_open(handle_.parser, stream.number);

  const auto get_frm = [&](uint8_t* buffer, int room, int* size) {
    kpix_time start = 0;
    return container_.probe_read ? container_.probe_read(stream.handle, buffer, room, size)
                                 : demuxer.stream_get_frm(stream.handle, buffer, room, size, &start);
  };
  Array<uint8_t> frame;
  int size = 0;
  // The order matters: open, ask the size, judge it, reserve, read. The extra byte keeps the
  // reservation above zero for an empty frame, and the unsigned 1 keeps the sum from overflowing
  // an int.
  const bool read = stream.handle && get_frm(nullptr, 0, &size) == 0 &&
                    is_plausible_frame_size(handle_, size) && frame.reserve(size + 1u) &&
                    get_frm(frame.data(), size, &size) == 0;
  if (afterwards == Afterwards::kClose) close_stream(demuxer, stream);
  return read ? kpix_get_details(codec_id, frame.data(), size) : 0;
}

// ISO/IEC 14496-3, 1.6.2.1 and table 1.17.
int ContainerOpen::refine_aac(int number, int codec_id) const {
  constexpr int kEscape = 31;
  Array<uint8_t> config;
  if (codec_id != KPIX_CODEC_AAC || !read_config(number, config) || config.empty()) return codec_id;
  BitReader bits(config);
  int object_type = static_cast<int>(bits.read(5));
  // Type 31 says that six more bits follow. The bits 11111 000010 give 32 + 2 = 34, which is MP3.
  if (object_type == kEscape) object_type = 32 + static_cast<int>(bits.read(6));
  switch (object_type) {
    case 2: return KPIX_CODEC_AAC;
    case 22: return KPIX_CODEC_BSAC;
    case 32: return KPIX_CODEC_MP1;
    case 33: return KPIX_CODEC_MP2;
    case 34: return KPIX_CODEC_MP3;
    // Other types, such as 5 for SBR, stay AAC and are only logged.
    default:
      log_line(Log::kInfo, container_.log_tag, "Unknown audioObjectType = %d", object_type);
      return KPIX_CODEC_AAC;
  }
}

int ContainerOpen::finish(kpix_time duration, bool seekable, kpix_tags* tags) {
  // finished_ is still false here, so the destructor closes the demuxer.
  if (failed_) return KPIX_ERR_FAIL;
  details_.duration = duration;
  details_.tags = tags;
  // Reads details_.tags, so it has to follow that assignment, and it must precede the copy into
  // the handle for extract_cover() to find the pictures.
  if (container_.has_covers) describe_covers(details_);
  handle_.seekable = seekable;
  handle_.details = details_;
  finished_ = true;
  return KPIX_OK;
}

// The match is exact, so a mixed-case spelling such as "Divx" gives no bit.
kpix_detail_bits divx_detail(int codec_id, uint32_t fourcc) {
  constexpr uint32_t kFamily[] = {fourcc_le("DIVX"), fourcc_le("divx"), fourcc_le("DX50"),
                                  fourcc_le("dx50"), fourcc_le("DIV4"), fourcc_le("div4")};
  const bool divx =
      codec_id == KPIX_CODEC_MPEG4 && std::count(std::begin(kFamily), std::end(kFamily), fourcc);
  return divx ? KPIX_DETAIL_MPEG4_DIVX : 0;
}

// Streams close before the demuxer they came from. The parser is cleared, so a second call returns
// at once.
void container_close(const Container& container, kpix_handle* handle) {
  if (!handle || !handle->parser) return;
  for (VideoStream& stream : handle->streams) close_stream(container.demuxer, stream);
  container.demuxer.destroy(std::exchange(handle->parser, nullptr));
}

}  // namespace kpix
