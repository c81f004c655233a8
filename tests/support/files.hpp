// The files that tests read, bytes built by hand, and what ffmpeg says of a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>

#include "common/kcmn_fal.h"
#include "common/kpix_types.h"

namespace kpix::test {

using Data = std::vector<uint8_t>;

// Bytes by hand: text("RIFF") + le(4, size) + hex("00 00 01") + bits("1 010 0").
Data text(std::string_view characters);
Data hex(std::string_view digits);
Data bits(std::string_view zeros_and_ones);  // padded with zeros to whole bytes
Data be(int size, uint64_t value);
Data le(int size, uint64_t value);
Data operator+(Data head, const Data& tail);

// A stored text as it stands, any terminators of its own included.
std::string text_of(const kpix_tag_text& text);

// "mp4/plain.mp4" is the file plain.mp4 that the recipe tests/media/mp4.sh makes.
std::string media_path(const std::string& name);
// A committed file, by its path below tests/.
std::string fixture_path(const std::string& name);

// Real files, below the folder that KPIX_CORPUS names.
bool have_corpus();
std::string corpus_path(const std::string& name);
std::vector<std::string> corpus_files(const std::string& folder);  // sorted names, such as "mp4/a.mp4"

#define KPIX_NEEDS_CORPUS() \
  if (!::kpix::test::have_corpus()) GTEST_SKIP() << "KPIX_CORPUS is not set"

Data read_file(const std::string& path);

// A file that is removed again.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Data& content, const std::string& name = "file");
  TemporaryFile(const TemporaryFile&) = delete;
  ~TemporaryFile();

  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
};

std::string quoted(const std::string& argument);
// The standard output of a shell command; the test fails when the command does.
Data output_of(const std::string& command);
// One line a value: ffprobe(path, "-select_streams v:0 -show_entries stream=width,height").
std::vector<std::string> ffprobe(const std::string& path, const std::string& options);
// A packet of the first video stream as ffmpeg's demuxer gives it, through `filters` such as
// "h264_mp4toannexb" or "dump_extra".
Data video_packet(const std::string& path, int index = 0, const std::string& filters = "null");
std::string md5(const Data& data);

// A caller's own table over bytes in memory, which counts what is asked of it. The test fails when a file
// is still open at its end.
class MemoryFile {
 public:
  explicit MemoryFile(Data content);
  MemoryFile(const MemoryFile&) = delete;
  ~MemoryFile();

  Data data;
  kcmn_fal_ops ops;
  int open_files = 0;
  int reads = 0;
  int64_t bytes_read = 0;
  int failing_read = -1;  // the read with this number, counted from 0, fails
};

}  // namespace kpix::test
