// A media file opened through the public interface.
#pragma once

#include <optional>

#include "front/kpix.h"
#include "tests/support/picture.hpp"

namespace kpix::test {

enum class Source { kPath, kMemory, kTable };
inline constexpr Source kAllSources[] = {Source::kPath, Source::kMemory, Source::kTable};

constexpr kpix_time ms(int64_t milliseconds) { return milliseconds * KPIX_TIME_PER_MS; }

struct Thumbnail {
  int result;
  kpix_time landed;
  Picture picture;
};

// What the format hands to the dispatcher: the prefix and the compressed frame.
struct KeyFrame {
  int result;
  kpix_time landed;
  Data data;
};

class MediaFile {
 public:
  explicit MediaFile(const std::string& path, Source source = Source::kPath);
  explicit MediaFile(Data content, Source source = Source::kMemory);
  MediaFile(const MediaFile&) = delete;
  ~MediaFile() { kpix_close(handle); }

  // In YUV420, at the stream's own size.
  Thumbnail extract(kpix_time time = 0, kpix_extract_opt options = 0, int stream = 0);
  KeyFrame key_frame(kpix_time time = 0, kpix_extract_opt options = 0, int stream = 0);

  // A text of the tags, without terminators of its own; empty when there are no tags.
  std::string tag(kpix_tag_field field) const;

  std::optional<MemoryFile> file;        // unless it was opened by path
  std::optional<TemporaryFile> written;  // content that is opened by path
  kpix_details details = {};
  int error = 1;  // the open's result
  kpix_handle* handle = nullptr;

 private:
  void open_content(Data content, Source source);
};

}  // namespace kpix::test
