// The key-frame index: a Simple Index Object (Advanced Systems Format, 6.1) in the file or beside it.
#pragma once

#include "common/file_reader.hpp"

namespace kpix::asf {

// Rows are a fixed interval apart, so the records are kept as the file has them. Row 0 is the first packet.
class KeyIndex {
 public:
  static constexpr int kMinRows = 5;

  // Reads the `size` bytes behind the object's GUID and size. False when its fixed fields are cut short.
  [[nodiscard]] bool read_object(FileReader& file, uint64_t size);
  void read_sidecar(const char* media_path);
  void set_preroll(kpix_time preroll) { preroll_ = preroll; }

  // 0 without a usable index.
  int rows() const { return rows_; }
  uint32_t packet(int row) const;
  kpix_time time(int row) const;
  // The last row that is not later than the target, or -1.
  int row_at(kpix_time target) const;

  // An index that does not start at packet 0 counts its times from the first frame that it points at.
  bool needs_origin() const { return needs_origin_; }
  void set_origin(kpix_time origin);

 private:
  uint32_t read_fields(FileReader& file, uint64_t size);
  bool load(FileReader& file, uint32_t count);
  uint32_t record(int number) const;

  Array<uint8_t> records_;
  int rows_ = 0;
  bool starts_late_ = false;
  bool needs_origin_ = false;
  kpix_time interval_ = 0;
  kpix_time preroll_ = 0;
  kpix_time origin_ = 0;
};

}  // namespace kpix::asf
