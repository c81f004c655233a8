/*
 * Builds byte strings by hand, reads files and the output of commands, and serves bytes from
 * memory through a kcmn_fal_ops table. A MemoryFile puts its own address into the table's user
 * slot; open_cursor turns that into a Cursor on the heap, which the other callbacks receive as
 * their handle until close_cursor frees it. Cursors on one MemoryFile have separate positions but
 * share its counters and its failing read. The helpers that run ffmpeg, ffprobe, md5sum or ls go
 * through output_of, hence through a shell, so they pass paths through quoted.
 */
#include "tests/support/files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kpix::test {
namespace {

Data read_all(FILE* stream) {
  Data data;
  uint8_t block[65536];
  while (const size_t size = std::fread(block, 1, sizeof block, stream))
    data.insert(data.end(), block, block + size);
  return data;
}

// Each digit gives `width` bits; blanks are passed.
Data pack_digits(std::string_view digits, int width) {
  Data data;
  int used = 0;
  for (const char digit : digits) {
    if (digit == ' ') continue;
    if (used % 8 == 0) data.push_back(0);
    // The base is 1 << width, so 16 for hex and 2 for bits. Digits fill each byte from its top:
    // bits("101") shifts by 7, 6 and 5 and gives 0xA0. A character that is no digit in the base
    // makes stoi throw.
    data.back() |= std::stoi(std::string(1, digit), nullptr, 1 << width) << (8 - width - used % 8);
    used += width;
  }
  return data;
}

struct Cursor {
  MemoryFile& file;
  int64_t position = 0;
};

Cursor& cursor(void* handle) { return *static_cast<Cursor*>(handle); }

void* open_cursor(const kcmn_fal_ops* table, int) {
  auto& file = *static_cast<MemoryFile*>(table->user[0]);
  ++file.open_files;
  return new Cursor{file};
}

int close_cursor(void* handle) {
  // The count is reached through the cursor, so it has to change before the delete.
  --cursor(handle).file.open_files;
  delete &cursor(handle);
  return 0;
}

int read_cursor(void* handle, void* buffer, int count) {
  auto& [file, position] = cursor(handle);
  // Failed reads are counted too, so failing_read picks one read by its number, and its default of
  // -1 matches none. A negative count must leave here, because clamp needs a lower bound that is
  // not above the upper one.
  if (file.reads++ == file.failing_read || count < 0) return -1;
  // With 10 bytes of data and position 8, a request for 4 gives 2. At position 12 the remainder of
  // -2 becomes 0, which tells the caller that the file has ended.
  count = static_cast<int>(std::clamp<int64_t>(std::ssize(file.data) - position, 0, count));
  if (count > 0) std::memcpy(buffer, &file.data[position], count);
  position += count;
  file.bytes_read += count;
  return count;
}

int get_position(void* handle, int64_t* position) {
  *position = cursor(handle).position;
  return 0;
}

int set_position(void* handle, const int64_t* position) {
  // A position beyond the end is accepted, and reads from there give 0 bytes.
  if (*position < 0) return -1;
  cursor(handle).position = *position;
  return 0;
}

int skip_forward(void* handle, const int64_t* delta) {
  // Subtracting from the maximum keeps the check itself from overflowing, as the position is never
  // negative.
  if (*delta < 1 || *delta > INT64_MAX - cursor(handle).position) return -1;
  cursor(handle).position += *delta;
  return 0;
}

int get_size(void* handle, int64_t* size) {
  *size = std::ssize(cursor(handle).file.data);
  return 0;
}

}  // namespace

Data text(std::string_view characters) { return Data(characters.begin(), characters.end()); }
Data hex(std::string_view digits) { return pack_digits(digits, 4); }
Data bits(std::string_view zeros_and_ones) { return pack_digits(zeros_and_ones, 1); }

Data le(int size, uint64_t value) {
  Data data;
  for (int i = 0; i < size; ++i, value >>= 8) data.push_back(static_cast<uint8_t>(value));
  return data;
}

Data be(int size, uint64_t value) {
  // be(3, 0x0102) reverses 02 01 00 into 00 01 02.
  const Data reversed = le(size, value);
  return Data(reversed.rbegin(), reversed.rend());
}

Data operator+(Data head, const Data& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string text_of(const kpix_tag_text& text) { return std::string(text.data, text.data + text.length); }

std::string media_path(const std::string& name) { return KPIX_MEDIA_DIR "/" + name; }
std::string fixture_path(const std::string& name) { return KPIX_TESTS_DIR "/" + name; }

bool have_corpus() {
  const char* folder = std::getenv("KPIX_CORPUS");
  return folder && *folder;
}

std::string corpus_path(const std::string& name) {
  return (have_corpus() ? std::getenv("KPIX_CORPUS") : "") + ("/" + name);
}

// Through ls, since a 32-bit process may not be able to list a folder of a 64-bit file system.
std::vector<std::string> corpus_files(const std::string& folder) {
  const Data listing = output_of("LC_ALL=C ls " + quoted(corpus_path(folder)));
  std::istringstream lines(std::string(listing.begin(), listing.end()));
  std::vector<std::string> names;
  for (std::string name; std::getline(lines, name);) names.push_back(folder + "/" + name);
  return names;
}

Data read_file(const std::string& path) {
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) throw std::runtime_error("cannot open " + path);
  const Data data = read_all(stream);
  std::fclose(stream);
  return data;
}

TemporaryFile::TemporaryFile(const Data& content, const std::string& name)
    : folder_(testing::TempDir() + "kpix-XXXXXX") {
  // mkdtemp replaces the six X characters in place, so the path can be put together only after it.
  if (!mkdtemp(folder_.data())) throw std::runtime_error("cannot make " + folder_);
  path_ = folder_ + "/" + name;
  std::ofstream(path_, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
}

TemporaryFile::~TemporaryFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string quoted(const std::string& argument) {
  std::string result = "'";
  // A single quote can't stand inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : argument) result += c == '\'' ? "'\\''" : std::string(1, c);
  return result + "'";
}

Data output_of(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  // Everything is read before pclose, which closes the reading end and would cut off a command
  // that is still writing.
  const Data output = read_all(pipe);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

std::vector<std::string> ffprobe(const std::string& path, const std::string& options) {
  const Data output = output_of("ffprobe -v quiet " + options + " -of default=nw=1:nk=1 " + quoted(path));
  std::istringstream lines(std::string(output.begin(), output.end()));
  std::vector<std::string> values;
  for (std::string line; std::getline(lines, line);) values.push_back(line);
  return values;
}

Data video_packet(const std::string& path, int index, const std::string& filters) {
  // The drop expression is true for each packet but the one numbered `index`, counted from 0. Its
  // comma is escaped because a bare one would separate two filters.
  const std::string select = ",noise=amount=0:drop=not(eq(n\\," + std::to_string(index) + "))";
  return output_of("ffmpeg -nostdin -v quiet -i " + quoted(path) + " -map 0:v:0 -c copy -copyinkf -bsf:v " +
                   quoted(filters + select) + " -f rawvideo -");
}

std::string md5(const Data& data) {
  const TemporaryFile file(data);
  const Data line = output_of("md5sum " + quoted(file.path()));
  return std::string(line.begin(), std::find(line.begin(), line.end(), ' '));
}

// The table holds the address of this object, so the object has to stay in place and outlive each
// handle opened through it.
MemoryFile::MemoryFile(Data content)
    : data(std::move(content)),
      ops{.open = open_cursor,
          .close = close_cursor,
          .read = read_cursor,
          .getpos = get_position,
          .setpos = set_position,
          .skip = skip_forward,
          .getsize = get_size,
          .user = {this}} {}

MemoryFile::~MemoryFile() { EXPECT_EQ(open_files, 0) << "a file was left open"; }

}  // namespace kpix::test
