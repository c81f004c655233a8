// Elements and their values (RFC 8794).
#pragma once

#include <optional>

#include "common/file_reader.hpp"
#include "parsers/matroska/ids.hpp"
#include "parsers/matroska/kmkvd_tools.h"

namespace kpix::matroska {

inline constexpr int kMaxIdLength = 4;
inline constexpr int kMaxNumberLength = 8;
inline constexpr int kMaxShortLength = 4;

struct Element {
  uint32_t id = 0;
  int64_t start = 0;
  int64_t data_start = 0;
  int64_t size = 0;

  int64_t end() const { return saturating_add(data_start, size); }
};

// The element that a C record stands for, and the reverse.
template <class Record>
Element element_of(const Record& record) {
  return {.data_start = record.data_start, .size = record.size};
}

template <class Record>
Record& place(Record& record, const Element& element) {
  record.data_start = element.data_start;
  record.size = saturate<decltype(record.size)>(element.size);
  return record;
}

inline uint64_t big_endian(Bytes bytes) {
  uint64_t value = 0;
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// RFC 8794, 4.
inline int vint_length(uint8_t first) { return std::countl_zero(first) + 1; }

inline bool read_vint(ByteReader& bytes, int max_length, uint64_t& value) {
  const int length = vint_length(bytes.peek());
  if (length > max_length) return false;
  const uint64_t marker = uint64_t{1} << 7 * length;
  value = big_endian(bytes.take(length)) ^ marker;
  return bytes.ok();
}

// The element's positions count from the reader's first byte.
inline bool read_header(ByteReader& bytes, Element& element, int max_size_length = kMaxNumberLength) {
  const int id_length = vint_length(bytes.peek());
  if (id_length > kMaxIdLength) return false;
  element.start = static_cast<int64_t>(bytes.position());
  element.id = static_cast<uint32_t>(big_endian(bytes.take(id_length)));
  uint64_t size = 0;
  if (!read_vint(bytes, max_size_length, size)) return false;
  element.data_start = static_cast<int64_t>(bytes.position());
  element.size = static_cast<int64_t>(size);
  return true;
}

// A child whose value goes straight into a member of a C record.
struct Field {
  enum Type : uint8_t { kNumber, kLow32, kText, kCutText, kBinary };

  uint32_t id;
  uint16_t offset;
  uint16_t size;
  Type type;
};

#define KMKVD_FIELD(id, Record, member, type) \
  Field { id, offsetof(Record, member), sizeof(Record::member), Field::type }

// What a walk makes of a child's size.
enum class Sizes {
  kAsGiven,
  kBelow2G,  // a larger one fails the walk
  kLenient   // only the low 32 bits count, and a child that runs past its parent ends the walk
};

class ElementReader : public FileReader {
 public:
  bool vint(int max_length, uint64_t& value);
  bool header(Element& element, int max_size_length = kMaxNumberLength);
  // A Segment or Cluster of unknown size gets the largest there is.
  bool header_at(int64_t start, Element& element);

  // The value of the element whose header was read last.
  std::optional<uint64_t> number(const Element& element);
  // Leaves `value` alone when the element has the length of neither kind of float.
  bool real(const Element& element, double& value);
  // Replaces a block of the C heap.
  bool binary(const Element& element, uint8_t*& data, uint32_t& size);
  // True too for an element that is none of the fields.
  bool field(const Element& element, std::span<const Field> fields, void* record);

  // As much of the element's data as the file holds.
  bool contents(const Element& element, Array<uint8_t>& data);

  // Calls `visit(child)` for each child that says anything, until it answers false.
  template <class Visit>
  bool walk(const Element& parent, Sizes sizes, Visit visit) {
    Element child = {.data_start = parent.data_start};
    for (;;) {
      const Step step = next_child(parent, sizes, child);
      if (step != Step::kChild) return step == Step::kEnd;
      if (!visit(child)) return false;
    }
  }

  bool walk_fields(const Element& parent, Sizes sizes, std::span<const Field> fields, void* record);

  // Children may run past their parents and a SeekHead may lead anywhere, so a hostile header can have the
  // same bytes read over and over. After this call, reading fails once it has taken the file's size several
  // times.
  void limit_work();

 private:
  enum class Step { kChild, kEnd, kFailed };

  Step next_child(const Element& parent, Sizes sizes, Element& child);
  bool spend(int64_t bytes) { return (allowance_ -= bytes) >= 0; }

  int64_t allowance_ = INT64_MAX;
  int64_t last_data_start_ = 0;
};

// A float from a file as an integer; 0 for what is negative or no number.
template <class T>
T truncate_real(double value) {
  constexpr T kMax = std::numeric_limits<T>::max();
  return value >= static_cast<double>(kMax) ? kMax : value > 0 ? static_cast<T>(value) : 0;
}

// A caller's file, for the length of one exported step.
class LentFile : public ElementReader {
 public:
  LentFile(const kcmn_fal_ops* ops, void* file);

  // Moves the caller's file to where this reader stands. 0, or -1 when that or the step failed.
  int finish(bool succeeded);

 private:
  const kcmn_fal_ops* table_;
};

// The exported form of `read(file, record)`.
template <class Record>
int read_record(const kcmn_fal_ops* ops, void* file, Record* record, bool (*read)(ElementReader&, Record&)) {
  LentFile reader(ops, file);
  return reader.finish(record && read(reader, *record));
}

}  // namespace kpix::matroska
