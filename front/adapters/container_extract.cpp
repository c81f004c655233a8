// One key frame out of a container, with its prefix.
#include "front/adapters/container.hpp"
#include "front/adapters/covers.hpp"
#include "platform/log.hpp"

namespace kpix {
namespace {

// Zeros behind the frame, for decoders of other programs that read ahead.
constexpr size_t kSlack = 32;
// Caps the rounds in ask_size(), so a track of nothing but empty frames ends in an error instead
// of a long loop.
constexpr int kMaxEmptyFrames = 8;

// Serves one request and holds only references, so the container and the handle must outlive it.
// The constructor indexes streams and vid unchecked; container_extract() tests the index first.
class Extraction {
 public:
  Extraction(const Container& container, kpix_handle& handle, int index)
      : container_(container),
        demuxer_(container.demuxer),
        handle_(handle),
        stream_(handle.streams[index]),
        video_(handle.details.vid[index]) {}

  // A refused codec returns before any stream is opened. The stream handle opens on first use and
  // stays in the handle for later requests, until container_close().
  int run(const kpix_request& request, kpix_frame& frame, kpix_time& landed) {
    const Prefix prefix = container_.prefix(video_.codec_id);
    if (prefix == Prefix::kRefused) return KPIX_ERR_UNSUPPORTED;
    if (!stream_.handle) stream_.handle = demuxer_.stream_open(handle_.parser, stream_.number);
    if (!stream_.handle) return KPIX_ERR_FAIL;

    if (const int result = seek(request, landed); result != KPIX_OK) return result;
    // Recorded before the read, so after a failed read a request for the next key frame goes on
    // from here instead of meeting the same frame again. read_frame() relies on it being set.
    stream_.extracted = landed;
    int size = 0;
    if (const int result = ask_size(size); result != KPIX_OK) return result;
    return read_frame(prefix, size, frame);
  }

 private:
  void log(Log priority, const char* message) const {
    if (container_.log_tag) log_line(priority, container_.log_tag, "%s", message);
  }

  int fail(int result, const char* message) const {
    log(Log::kError, message);
    return result;
  }

  bool seek_to(kpix_time target, int mode, kpix_time& landed) {
    return demuxer_.stream_seek(stream_.handle, target, &landed, mode) == 0;
  }

  int seek(const kpix_request& request, kpix_time& landed) {
    const bool step = request.time == KPIX_TIME_NEXT_KEY_FRAME;
    bool found;
    // Without seeking, the requested time and options are ignored and the first frame is served;
    // only a step to the next key frame is an error.
    if (!handle_.seekable) {
      if (step) return fail(KPIX_ERR_STATE, "not seekable, cannot get next keyframe");
      if (container_.logs_unseekable) log(Log::kInfo, "not seekable. so just return first frame");
      landed = 0;
      found = seek_to(0, KPIX_SEEK_AT_OR_BEFORE, landed);
    } else {
      found = step ? step_forward(landed) : seek_to(request.time, seek_mode(request.options), landed);
    }
    return found ? KPIX_OK : fail(KPIX_ERR_STATE, "cannot seek the position");
  }

  // KPIX_EXTRACT_NEXT wins if both options are set. Nearest falls back to at-or-before where the
  // container cannot seek that way.
  int seek_mode(kpix_extract_opt options) const {
    if (options & KPIX_EXTRACT_NEXT) return KPIX_SEEK_NEXT;
    return options & KPIX_EXTRACT_NEAREST && container_.seeks_nearest ? KPIX_SEEK_NEAREST
                                                                      : KPIX_SEEK_AT_OR_BEFORE;
  }

  // Some demuxers count a key frame at the target as the next one, and round the target to a tick or a frame
  // of their own first. So the target moves on in growing steps until the seek leaves the last key frame.
  bool step_forward(kpix_time& landed) {
    // Tests whether a time is held, not whether it is 0: before any extraction, the next key frame
    // is the first one.
    if (!stream_.extracted) return seek_to(0, KPIX_SEEK_AT_OR_BEFORE, landed);
    if (container_.step) return container_.step(stream_.handle, landed);
    const kpix_time last = *stream_.extracted;
    // The steps are 1 unit, then a millisecond (or 2 units if that is more), then double each
    // time, and end short of ten minutes.
    for (kpix_time step = 1; step < kMaxStep; step = std::max(2 * step, KPIX_TIME_PER_MS)) {
      kpix_time found = 0;
      // The sum saturates, so a last time near the maximum cannot wrap to an early target. A
      // failed seek ends the search without trying longer steps.
      if (!seek_to(saturating_add(last, step), KPIX_SEEK_NEXT, found)) return false;
      if (found > last) {
        landed = found;
        return true;
      }
    }
    return false;
  }

  // A null buffer asks for the size alone. An empty frame is taken, refused, asked about again or
  // first read into a scratch buffer, as the container's empty_frame says. Asking again only helps
  // if the demuxer moves past an empty frame by itself.
  int ask_size(int& size) {
    kpix_time start = 0;
    for (int empty_frames = 0; empty_frames < kMaxEmptyFrames; ++empty_frames) {
      if (demuxer_.stream_get_frm(stream_.handle, nullptr, 0, &size, &start) != 0) {
        return fail(KPIX_ERR_STATE, "cannot get frame size");
      }
      if (size != 0 || container_.empty_frame == EmptyFrame::kTake) return KPIX_OK;
      if (container_.empty_frame == EmptyFrame::kRefuse) return KPIX_ERR_STATE;
      if (container_.empty_frame == EmptyFrame::kAskAgain) continue;
      uint8_t scratch[4];
      if (demuxer_.stream_get_frm(stream_.handle, scratch, sizeof scratch, &size, &start) != 0) {
        return fail(KPIX_ERR_STATE, "cannot get frame size");
      }
    }
    return fail(KPIX_ERR_STATE, "empty frame");
  }

  // Builds one buffer of prefix, frame and kSlack zero bytes. The prefix length can depend on the
  // frame's first bytes, which are unknown until the frame is read, so the prefix is written
  // twice: first to learn where the frame should go, then for real.
  int read_frame(Prefix prefix, int size, kpix_frame& frame) {
    Array<uint8_t> config;
    const auto get_format = [&](uint8_t* buffer, int* length) {
      return demuxer_.stream_get_format(stream_.handle, buffer, length);
    };
    if (needs_config(prefix) && !load_config(config, get_format)) return KPIX_ERR_FAIL;

    // The frame is read to where its prefix most likely ends, and moved only if that turns out otherwise.
    const int64_t room = int64_t{size} * container_.room_factor;
    const size_t longest_prefix = config.size() + kMaxPrefixGrowth;
    const int64_t capacity = room + static_cast<int64_t>(longest_prefix + kSlack);
    // With the total within INT_MAX, the later casts of the room and the sum of prefix and frame
    // length fit an int.
    if (size < 0 || capacity > INT_MAX) return KPIX_ERR_FAIL;
    Array<uint8_t> head, buffer;
    if (!head.reserve(longest_prefix)) return KPIX_ERR_NOMEM;
    // The empty frame counts as one without a start code. With kVc1HeadersAndFrameCode and a
    // 21-byte configuration that begins with a length byte, this gives 20 + 4 = 24; a frame with
    // its own start code then needs only 20 and moves down by 4.
    const auto expected = static_cast<int>(write_prefix(prefix, video_, config, {}, head.data()));
    if (expected < 0) return KPIX_ERR_FAIL;
    // Tested before the buffer is reserved, so a damaged size field does not lead to a huge
    // allocation.
    if (!is_plausible_frame_size(handle_, size)) return fail(KPIX_ERR_READ, "cannot get frame data");
    if (!buffer.reserve(capacity)) return KPIX_ERR_NOMEM;

    uint8_t* const body = buffer.data() + expected;
    kpix_time start = 0;
    // The read may change size, so it is checked against the room again before the move and the
    // fill below depend on it.
    if (demuxer_.stream_get_frm(stream_.handle, body, static_cast<int>(room), &size, &start) != 0 ||
        size < 0 || size > room) {
      return fail(KPIX_ERR_READ, "cannot get frame data");
    }
    // A seek to 0 reports 0 even where the first frame comes a little later.
    if (*stream_.extracted == 0) stream_.extracted = std::max<kpix_time>(start, 0);

    // Written to head, not to the buffer, because the frame may still lie where the prefix
    // belongs. Whether write_prefix() gives -1 depends on the prefix and the configuration alone,
    // so it cannot fail here after passing above.
    const auto length =
        static_cast<int>(write_prefix(prefix, video_, config, bytes_of(body, size), head.data()));
    // The two ranges can overlap, hence memmove, and the move comes before the prefix is copied
    // in, which could otherwise overwrite the frame's start.
    if (length != expected) std::memmove(buffer.data() + length, body, size);
    copy_bytes(buffer.data(), bytes_of(head.data(), length));
    std::memset(buffer.data() + length + size, 0, kSlack);
    // Ownership of the buffer passes to the frame; container_release() takes it back.
    frame = {.data = buffer.release(), .size = length + size, .codec_id = video_.codec_id};
    return KPIX_OK;
  }

  static constexpr kpix_time kMaxStep = 600 * KPIX_TIME_PER_SECOND;

  const Container& container_;
  const Demuxer& demuxer_;
  kpix_handle& handle_;
  VideoStream& stream_;
  const kpix_vid_desc& video_;
};

}  // namespace

// Start codes in place of one-byte lengths make a frame at most four times its size in the file.
bool is_plausible_frame_size(kpix_handle& handle, int size) {
  // Sizes up to 1 MiB pass without a look at the file. Above that, a frame of 8 MiB needs a file
  // of at least 2 MiB.
  constexpr int kAlwaysPlausible = 1 << 20;
  return size >= 0 && (size <= kAlwaysPlausible || size / 4 <= handle.fe_file.size());
}

// Covers are served only for a file without video, and then request.stream is the picture's index
// and landed is left as it was.
int container_extract(const Container& container, kpix_handle& handle, const kpix_request& request,
                      kpix_frame& frame, kpix_time& landed) {
  const kpix_details& details = handle.details;
  if (request.stream < 0) return KPIX_ERR_ARG;
  if (details.video_count == 0 && container.has_covers) {
    return details.picture_count == 0 ? KPIX_ERR_STATE : extract_cover(details, request.stream, frame);
  }
  if (request.stream >= details.video_count) return KPIX_ERR_ARG;
  return Extraction(container, handle, request.stream).run(request, frame, landed);
}

// A cover's bytes belong to the tags and must not be freed here. The codec_id decides, so it has
// to be unchanged since the extraction.
void container_release(kpix_frame& frame) {
  if (!is_picture(frame.codec_id)) Array<uint8_t>::adopt(std::exchange(frame.data, nullptr), 0);
}

}  // namespace kpix
