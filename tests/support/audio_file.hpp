// A file opened with one of the audio parsers.
#pragma once

#include "tests/support/allocation.hpp"
#include "tests/support/files.hpp"

namespace kpix::test {

struct AudioFrame {
  int result;
  Data data;
  kpix_time start, end;
};

template <class Info, auto Create, auto Delete, auto GetFrame, auto Seek>
class AudioFile {
 public:
  explicit AudioFile(Data content, kpix_time hint = 0)
      : file(std::move(content)), handle(Create(&file.ops, &hint, &info, &error)) {}
  ~AudioFile() { Delete(handle); }

  // Keeps the bytes whatever the result is.
  AudioFrame read(int room) {
    AudioFrame frame = {.data = Data(room)};
    int length = 0;
    frame.result = GetFrame(handle, frame.data.data(), room, &length, &frame.start, &frame.end);
    frame.data.resize(length);
    return frame;
  }

  AudioFrame next() {
    AudioFrame frame = read(info.max_frame_bytes);
    if (frame.result != 0) frame.data.clear();
    return frame;
  }

  // Of the frames up to the end, with `added` to each, in the form that packet_sizes() has.
  std::vector<std::string> frame_sizes(size_t added = 0) {
    std::vector<std::string> sizes;
    AudioFrame frame;
    while ((frame = next()).result == 0) sizes.push_back(std::to_string(frame.data.size() + added));
    EXPECT_EQ(frame.result, KPIX_PARSER_END);
    return sizes;
  }

  // The landed time, or the negated magnitude of a result other than 0.
  kpix_time seek(kpix_time target) {
    kpix_time landed = -1;
    const int result = Seek(handle, &target, &landed);
    return result == 0 ? landed : -std::abs(result);
  }

  // Create either succeeds or reports `no_memory`, whichever allocation fails, and survives any failed read.
  static void check_failures(const Data& content, int no_memory) {
    MemoryFile source(content);
    const auto attempt = [&] {
      int err = 0;
      Info ignored;
      auto* parser = Create(&source.ops, nullptr, &ignored, &err);
      EXPECT_EQ(parser == nullptr, err != 0);
      Delete(parser);
      return err;
    };
    fail_each_allocation(
        [&](const FailingAllocation&) { EXPECT_THAT(attempt(), testing::AnyOf(0, no_memory)); });
    for (source.failing_read = 0; source.failing_read < 8; ++source.failing_read) {
      source.reads = 0;
      attempt();
    }
  }

  MemoryFile file;
  Info info = {};
  int error = 1;
  decltype(Create(nullptr, nullptr, nullptr, nullptr)) handle;
};

inline std::vector<std::string> packet_sizes(const std::string& path) {
  return ffprobe(path, "-select_streams a:0 -show_entries packet=size");
}

inline Data repeated(const Data& piece, int count) {
  Data all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

inline Data first_bytes(Data data, size_t count) {
  data.resize(count);
  return data;
}

// Bytes that differ from one offset to the next, for telling where a read began.
inline Data numbered(size_t from, size_t count) {
  Data data(count);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(from++ % 251);
  return data;
}

inline Data riff_chunk(const char* id, const Data& body) {
  return text(id) + le(4, body.size()) + body + Data(body.size() % 2);
}

// An ID3v2.3 tag whose body is shorter than 16384 bytes.
inline Data id3v2(const Data& body) {
  return text("ID3") + hex("03 00 00") + be(3, body.size() >> 7) + be(1, body.size() & 0x7F) + body;
}

}  // namespace kpix::test
