/*
 * Opens a media file by path, from a memory block or through a callback table, and fetches
 * pictures or compressed frames from it. Content meant for a path is first written to a temporary
 * file, while a path meant for the other sources is first read into memory. The backing bytes are
 * members, and the destructor closes the handle before they go.
 */
#include "tests/support/media_file.hpp"

#include "front/handle.hpp"

namespace kpix::test {

MediaFile::MediaFile(const std::string& path, Source source) {
  if (source == Source::kPath) {
    handle = kpix_open(path.c_str(), &details, &error);
  } else {
    open_content(read_file(path), source);
  }
}

MediaFile::MediaFile(Data content, Source source) { open_content(std::move(content), source); }

void MediaFile::open_content(Data content, Source source) {
  if (source == Source::kPath) {
    written.emplace(content);
    handle = kpix_open(written->path().c_str(), &details, &error);
    return;
  }
  content.shrink_to_fit();  // so that the sanitizers see a read beyond it
  file.emplace(std::move(content));
  const kpix_bitb block = {.data = file->data.data(), .size = std::ssize(file->data)};
  handle = source == Source::kTable ? kpix_open_mfal(&file->ops, &details, &error)
                                    : kpix_open_bitb(&block, &details, &error);
}

Thumbnail MediaFile::extract(kpix_time time, kpix_extract_opt options, int stream) {
  constexpr int kLargestSide = 4096;
  // Only the lookup of the size is clamped; the request carries `stream` unchanged, so the library
  // sees a bad number. A size of 0, as after a failed open, becomes 1.
  const kpix_vid_desc& video = details.vid[std::clamp(stream, 0, KPIX_MAX_VIDEO - 1)];
  Thumbnail thumbnail = {.landed = -1,
                         .picture = Picture(std::clamp(video.width, 1, kLargestSide),
                                            std::clamp(video.height, 1, kLargestSide))};
  const kpix_request request = {stream, time, options};
  thumbnail.result = kpix_extract(handle, &request, &thumbnail.picture.image, &thumbnail.landed);
  return thumbnail;
}

KeyFrame MediaFile::key_frame(kpix_time time, kpix_extract_opt options, int stream) {
  KeyFrame found = {.result = KPIX_ERR_ARG, .landed = -1};
  if (!handle) return found;
  const kpix_request request = {stream, time, options};
  kpix_frame frame = {};
  found.result = handle->fmt_ops->extract(handle, &request, &frame, &found.landed);
  // The bytes are copied before release gives the frame back.
  found.data.assign(frame.data, frame.data + frame.size);
  handle->fmt_ops->release(handle, &frame);
  return found;
}

std::string MediaFile::tag(kpix_tag_field field) const {
  std::string value = handle && details.tags ? text_of(details.tags->text[field]) : "";
  // Text of terminators alone finds npos, and npos + 1 is 0, so everything is erased.
  value.erase(value.find_last_not_of('\0') + 1);
  return value;
}

}  // namespace kpix::test
