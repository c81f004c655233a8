#include "parsers/asf/index.hpp"

#include <cstdio>

#include "common/file_access.hpp"
#include "parsers/asf/header.hpp"
#include "platform/log.hpp"

namespace kpix::asf {
namespace {

constexpr size_t kFieldsSize = 32;
constexpr size_t kRecordSize = 6;
constexpr uint32_t kMaxRows = 178956970;
constexpr size_t kMaxSidecarPath = 512;

}  // namespace

// Takes the interval, and answers the number of records that the object has room for.
uint32_t KeyIndex::read_fields(FileReader& file, uint64_t size) {
  file.skip(sizeof(kwmf_guid));
  interval_ = saturate<kpix_time>(file.le64());
  file.skip(sizeof(uint32_t));
  const uint64_t room = size > kFieldsSize ? (size - kFieldsSize) / kRecordSize : 0;
  const uint64_t count = std::min<uint64_t>(file.le32(), room);
  return count <= kMaxRows ? static_cast<uint32_t>(count) : 0;
}

// Keeps as many of the records as the file holds.
bool KeyIndex::load(FileReader& file, uint32_t count) {
  const auto present = static_cast<uint32_t>(std::min<uint64_t>(count, file.remaining() / kRecordSize));
  if (present < count) log_line(Log::kDebug, kHeaderLogTag, "there is not index table");
  const auto bytes = static_cast<unsigned>(present * kRecordSize);
  if (file.load(records_, bytes) == FileReader::Load::kNoMemory) {
    log_line(Log::kError, kHeaderLogTag, "kcmn_malloc() failed to allocate %u bytes", bytes);
  }
  file.clear_error();
  rows_ = static_cast<int>(records_.size() / kRecordSize);
  if (rows_ == 0) return false;
  needs_origin_ = starts_late_ = record(0) != 0;
  return true;
}

bool KeyIndex::read_object(FileReader& file, uint64_t size) {
  KeyIndex index;
  const uint32_t count = index.read_fields(file, size);
  if (!file.ok()) return false;
  if (count >= kMinRows && index.load(file, count)) *this = std::move(index);
  return true;
}

void KeyIndex::read_sidecar(const char* media_path) {
  char path[kMaxSidecarPath];
  if (static_cast<size_t>(std::snprintf(path, sizeof path, "%s.index", media_path)) >= sizeof path) return;
  const kcmn_fal_ops ops = path_ops(path);
  FileReader file;
  if (!file.open(ops)) return log_line(Log::kDebug, kHeaderLogTag, "There is not qix index file");
  const ObjectHeader object = read_object_header(file);
  if (!object.is(KWMF_GUID_SIMPLE_INDEX)) return;
  KeyIndex index;
  const uint32_t count = index.read_fields(file, object.body_size());
  if (!file.ok() || !index.load(file, count)) return;
  if (index.starts_late_) return log_line(Log::kDebug, kHeaderLogTag, "Index table is not available!");
  if (count >= kMinRows || std::cmp_equal(index.rows_, count)) *this = std::move(index);
}

uint32_t KeyIndex::record(int number) const { return load_le<uint32_t>(&records_[number * kRecordSize]); }

uint32_t KeyIndex::packet(int row) const { return row == 0 ? 0 : record(row - starts_late_); }

kpix_time KeyIndex::time(int row) const {
  if (row == 0) return 0;
  return saturating_add(std::max<kpix_time>(saturating_mul(row, interval_) - preroll_, 0), origin_);
}

int KeyIndex::row_at(kpix_time target) const {
  int below = -1;
  for (int above = rows_; above - below > 1;) {
    const int middle = below + (above - below) / 2;
    (time(middle) <= target ? below : above) = middle;
  }
  return below;
}

void KeyIndex::set_origin(kpix_time origin) {
  origin_ = origin;
  needs_origin_ = false;
}

}  // namespace kpix::asf
