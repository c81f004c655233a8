// The body that all container adapters share. An adapter is a Container, which states how its format differs,
// and an open that copies the demuxer's info records into the descriptors:
//
//   constexpr Container kFormat = {.demuxer = demuxer_of<...>(), .log_tag = "kpix_xyz", .prefix = ...};
//
//   int kpix_xyz_open(kpix_handle* handle, kpix_details* details) {
//     ContainerOpen open(kFormat, *handle, *details, xyz_create(&handle->fal, ..., &info, nullptr));
//     if (!open) return KPIX_ERR_FAIL;
//     open.add_streams(info, XYZ_VIDEO, xyz_get_info_vid, describe_video);
//     open.add_streams(info, XYZ_AUDIO, xyz_get_info_aud, describe_audio);
//     return open.finish(info.duration, info.seekable, info.tags);
//   }
//
//   KPIX_CONTAINER_ADAPTER(xyz, kFormat)
#pragma once

#include "front/adapters/frame_prefix.hpp"
#include "front/handle.hpp"

namespace kpix {

// The operations that every demuxer offers under its own prefix (kpix_demuxer).
struct Demuxer {
  int (*get_format)(void* demuxer, int number, uint8_t* buffer, int* size);
  void (*destroy)(void* demuxer);
  void* (*stream_open)(void* demuxer, int number);
  int (*stream_seek)(void* stream, kpix_time target, kpix_time* landed, int mode);
  int (*stream_get_frm)(void* stream, uint8_t* buffer, int room, int* size, kpix_time* start);
  int (*stream_get_format)(void* stream, uint8_t* buffer, int* size);
  void (*stream_close)(void* stream);
};

// Converts to the handle type that a demuxer's operation takes.
struct AnyHandle {
  template <class T>
  operator T*() const {
    return static_cast<T*>(pointer);
  }
  void* pointer;
};

template <auto GetFormat, auto Delete, auto StreamOpen, auto StreamSeek, auto StreamGetFrm,
          auto StreamGetFormat, auto StreamClose>
constexpr Demuxer demuxer_of() {
  return {
      [](void* demuxer, int number, uint8_t* buffer, int* size) -> int {
        return GetFormat(AnyHandle{demuxer}, number, buffer, size);
      },
      [](void* demuxer) { Delete(AnyHandle{demuxer}); },
      [](void* demuxer, int number) -> void* { return StreamOpen(AnyHandle{demuxer}, number, nullptr); },
      [](void* stream, kpix_time target, kpix_time* landed, int mode) -> int {
        return StreamSeek(AnyHandle{stream}, &target, landed, mode);
      },
      [](void* stream, uint8_t* buffer, int room, int* size, kpix_time* start) -> int {
        kpix_time end = 0;
        return StreamGetFrm(AnyHandle{stream}, buffer, room, size, start, &end);
      },
      [](void* stream, uint8_t* buffer, int* size) -> int {
        return StreamGetFormat(AnyHandle{stream}, buffer, size);
      },
      [](void* stream) { StreamClose(AnyHandle{stream}); },
  };
}

// What the extract does with a frame of 0 bytes where it landed. kStepOver reads it and asks for the next;
// kAskAgain only asks, for a demuxer whose size query has already passed such a frame. Both give up after 8.
enum class EmptyFrame { kTake, kStepOver, kAskAgain, kRefuse };

struct Container {
  Demuxer demuxer;
  const char* log_tag;  // null: nothing is logged
  Prefix (*prefix)(int codec_id);
  bool has_covers = false;
  bool seeks_nearest = true;
  bool logs_unseekable = false;
  EmptyFrame empty_frame = EmptyFrame::kTake;
  int room_factor = 1;  // a frame is read into this many times the size that the demuxer announced
  // For a demuxer that can itself move from the key frame that it last landed on to the next.
  bool (*step)(void* stream, kpix_time& landed) = nullptr;
  // As the get_frm operation, for a demuxer that can read only as much of the first frame as the detail probe
  // looks at.
  int (*probe_read)(void* stream, uint8_t* buffer, int room, int* size) = nullptr;
};

// An open in progress. Unless finish() is reached, it ends the demuxer.
class ContainerOpen {
 public:
  // `demuxer` is what the format's create gave, null included.
  ContainerOpen(const Container& container, kpix_handle& handle, kpix_details& details, void* demuxer);
  ContainerOpen(const ContainerOpen&) = delete;
  ContainerOpen& operator=(const ContainerOpen&) = delete;
  ~ContainerOpen();

  explicit operator bool() const { return handle_.parser != nullptr; }

  // Gives each stream of one kind a descriptor while there are any. `describe` fills it from the stream's
  // info record, but for the language and the name. A record that cannot be had fails the open.
  template <class Summary, class Parser, class Info, class Descriptor>
  void add_streams(const Summary& summary, int kind, int (*get_info)(Parser*, int, Info*),
                   void (*describe)(const Info&, ContainerOpen&, Descriptor&)) {
    for (int number = 0; number < summary.stream_count && !failed_; ++number) {
      Descriptor* const descriptor = summary.kind[number] == kind ? add<Descriptor>(number) : nullptr;
      if (!descriptor) continue;
      Info info;
      failed_ = get_info(static_cast<Parser*>(handle_.parser), number, &info) != KPIX_PARSER_OK;
      if (failed_) break;
      describe(info, *this, *descriptor);
      if constexpr (requires { descriptor->name = info.name; }) {
        descriptor->name = info.name;
        std::ranges::copy(info.language, descriptor->language);
      }
    }
  }

  // The next descriptor of its kind, cleared; null when they are all taken. `number` is the container's own.
  kpix_vid_desc* add_video(int number);
  kpix_aud_desc* add_audio();
  kpix_txt_desc* add_text();

  // The detail bits in the configuration, or in the first frame, of the video stream added last, whose codec
  // id is filled in. 0 for a codec that has none, and on any failure.
  enum class Afterwards { kClose, kKeepOpen };
  kpix_detail_bits probe_config() const;
  kpix_detail_bits probe_first_frame(Afterwards afterwards);

  // Tells the other codecs that travel as AAC by the stream's AudioSpecificConfig.
  int refine_aac(int number, int codec_id) const;

  // The result of the open.
  int finish(kpix_time duration, bool seekable, kpix_tags* tags);

 private:
  template <class Descriptor>
  Descriptor* add([[maybe_unused]] int number) {
    if constexpr (std::is_same_v<Descriptor, kpix_vid_desc>) return add_video(number);
    if constexpr (std::is_same_v<Descriptor, kpix_aud_desc>) return add_audio();
    if constexpr (std::is_same_v<Descriptor, kpix_txt_desc>) return add_text();
  }

  bool read_config(int number, Array<uint8_t>& config) const;

  const Container& container_;
  kpix_handle& handle_;
  kpix_details& details_;
  bool failed_ = false;
  bool finished_ = false;
};

// KPIX_DETAIL_MPEG4_DIVX where it applies, else 0.
kpix_detail_bits divx_detail(int codec_id, uint32_t fourcc);

constexpr int32_t bits_per_second(int64_t bytes_per_second) {
  return saturate<int32_t>(saturating_mul(bytes_per_second, 8));
}

// For the formats that may leave it out.
constexpr int32_t bits_per_sample_or_usual(int32_t bits) {
  constexpr int32_t kUsualBits = 16;
  return bits ? bits : kUsualBits;
}

// Runs a get_format operation, get(buffer, &size): once for the length, once for the bytes.
template <class Get>
bool load_config(Array<uint8_t>& config, Get get) {
  int size = 0;
  if (get(nullptr, &size) != 0 || size < 0 || !config.resize(size)) return false;
  if (size > 0 && (get(config.data(), &size) != 0 || size < 0)) return false;
  config.truncate(size);
  return true;
}

// Keeps a damaged size field from becoming a huge allocation.
bool is_plausible_frame_size(kpix_handle& handle, int size);

void container_close(const Container& container, kpix_handle* handle);
int container_extract(const Container& container, kpix_handle& handle, const kpix_request& request,
                      kpix_frame& frame, kpix_time& landed);
void container_release(kpix_frame& frame);

}  // namespace kpix

// Defines kpix_NAME_close, kpix_NAME_extract and kpix_NAME_release.
#define KPIX_CONTAINER_ADAPTER(name, container)                                                  \
  void kpix_##name##_close(kpix_handle* handle) { kpix::container_close(container, handle); }    \
  int kpix_##name##_extract(kpix_handle* handle, const kpix_request* request, kpix_frame* frame, \
                            kpix_time* landed) {                                                 \
    return kpix::container_extract(container, *handle, *request, *frame, *landed);               \
  }                                                                                              \
  void kpix_##name##_release(kpix_handle*, kpix_frame* frame) { kpix::container_release(*frame); }
