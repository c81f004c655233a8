/*
 * Decodes EBML element headers and values from a file or a memory buffer and offers single
 * decoding steps as C functions. ElementReader peeks bytes, lets the free parsers decode them, and
 * moves on only once they succeed. A walk repeats next_child, whose child argument carries the
 * place from one call to the next, and field stores the values in C records. Headers, binary
 * values and contents are charged to one allowance, so a failure can also mean that it is used up.
 * The exported file functions wrap the caller's file in a LentFile, and finish hands the position
 * back.
 */
#include "parsers/matroska/ebml.hpp"

#include "common/handle.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

// Muxers leave out what has its default value, which can empty these: 8 kHz mono, and zlib.
bool stands_for_defaults(uint32_t id) { return id == kAudio || id == kContentCompression; }

}  // namespace

// The bytes 40 02 have one leading zero bit, so the number takes two bytes, and without the marker
// 0x4000 its value is 2. A failed parse skips nothing.
bool ElementReader::vint(int max_length, uint64_t& value) {
  ByteReader bytes(peek(kMaxNumberLength));
  if (!read_vint(bytes, max_length, value)) return false;
  skip(bytes.position());
  return true;
}

// Twelve bytes hold the longest ID and the longest size. read_header counts positions from the
// first peeked byte, so they are replaced by file positions here, the start before the skip and
// the data start after it.
bool ElementReader::header(Element& element, int max_size_length) {
  ByteReader bytes(peek(kMaxIdLength + kMaxNumberLength));
  if (!read_header(bytes, element, max_size_length)) return false;
  element.start = position();
  skip(bytes.position());
  element.data_start = position();
  // A leap costs the read of a block.
  const int64_t distance = std::abs(element.data_start - std::exchange(last_data_start_, element.data_start));
  // The charge is at least the header's own length, so reading one header repeatedly still uses up
  // the allowance, and at most one block, however far the jump forward or back.
  return spend(std::clamp<int64_t>(distance, element.data_start - element.start, kBlockSize));
}

bool ElementReader::header_at(int64_t start, Element& element) {
  seek(start);
  if (!header(element)) return false;
  if (element.id != kSegment && element.id != kCluster) return true;
  // RFC 8794, 6.2: all ones mean an unknown size at any length. Some muxers write a single byte of them.
  const int64_t size_length = element.data_start - start - kMaxIdLength;
  // A single size byte FF loses its marker and leaves 127, which equals (1 << 7) - 1 and so means
  // unknown. Subtracting kMaxIdLength for the ID works because the Segment and Cluster IDs both
  // take four bytes. Element::end saturates, so the huge size cannot overflow.
  if (element.size == (int64_t{1} << 7 * size_length) - 1) element.size = INT64_MAX;
  return true;
}

// Reads from the current position, not from data_start, so nothing may move the reader between the
// header and this call. More than eight bytes would not fit the result and are refused.
std::optional<uint64_t> ElementReader::number(const Element& element) {
  if (element.size > kMaxNumberLength) return {};
  const ByteReader bytes = sub(static_cast<size_t>(element.size));
  if (!bytes.ok()) return {};
  return big_endian(bytes.rest());
}

bool ElementReader::real(const Element& element, double& value) {
  const std::optional<uint64_t> bits = number(element);
  if (!bits) return false;
  if (element.size == sizeof(float)) value = std::bit_cast<float>(static_cast<uint32_t>(*bits));
  if (element.size == sizeof(double)) value = std::bit_cast<double>(*bits);
  return true;
}

bool ElementReader::binary(const Element& element, uint8_t*& data, uint32_t& size) {
  Array<uint8_t> bytes;
  // A reader that has already overdrawn its allowance stops before it loads anything. The caller's
  // pointer and size stay as they were on each failure.
  if (allowance_ < 0 || load(bytes, element.size) != Load::kOk || !spend(element.size)) return false;
  // Takes over the old block before the pointer is overwritten, so a repeated element replaces the
  // earlier value and the old memory goes at the return.
  const Array<uint8_t> replaced = Array<uint8_t>::adopt(data, size);
  size = static_cast<uint32_t>(bytes.size());
  data = bytes.release();
  return true;
}

// Writes by offset into an untyped record, so the fields must have been built for that very record
// type.
bool ElementReader::field(const Element& element, std::span<const Field> fields, void* record) {
  const auto found = std::ranges::find(fields, element.id, &Field::id);
  if (found == fields.end()) return true;
  uint8_t* const member = static_cast<uint8_t*>(record) + found->offset;
  if (found->type == Field::kNumber || found->type == Field::kLow32) {
    const std::optional<uint64_t> value = number(element);
    if (!value) return false;
    const uint64_t kept = found->type == Field::kLow32 ? *value & UINT32_MAX : *value;
    // Copies the low bytes, which come first on a little-endian machine: a one-byte flag gets the
    // lowest byte of the number.
    std::memcpy(member, &kept, found->size);
    return true;
  }
  // Texts keep one byte for the NUL, so a 12-byte member takes 11 characters. A longer kCutText is
  // cut, and other types fail. The memset supplies the NUL and clears what a longer earlier value
  // left.
  const int64_t room = found->type == Field::kBinary ? found->size : found->size - 1;
  if (element.size > room && found->type != Field::kCutText) return false;
  std::memset(member, 0, found->size);
  return read(member, static_cast<size_t>(std::min(element.size, room)));
}

bool ElementReader::contents(const Element& element, Array<uint8_t>& data) {
  seek(element.data_start);
  // Caps the size before it is charged and allocated, which also makes an unknown size of
  // INT64_MAX usable.
  const int64_t count = std::min(element.size, remaining());
  if (!spend(count) || !data.resize_for_overwrite(count)) return false;
  data.truncate(read_up_to(data.data(), data.size()));
  return true;
}

// On entry `child` is the previous child, and its end is where the next header is read. walk
// starts with an empty child at the parent's data, so the first call reads the first header.
ElementReader::Step ElementReader::next_child(const Element& parent, Sizes sizes, Element& child) {
  do {
    seek(child.end());
    if (position() >= parent.end()) return Step::kEnd;
    if (!header(child) || (sizes == Sizes::kBelow2G && child.size > INT32_MAX)) return Step::kFailed;
    // A size of 0x100000005 becomes 5, and 0x80000000 turns negative and becomes 0. The next
    // header is then sought right behind this one's.
    if (sizes == Sizes::kLenient) child.size = std::max(static_cast<int32_t>(child.size), 0);
  } while (child.size == 0 && !stands_for_defaults(child.id));
  // In the other modes an overrunning child is still visited, and the following call ends the walk
  // because the position is past the parent.
  if (sizes != Sizes::kLenient || child.end() <= parent.end()) return Step::kChild;
  seek(parent.end());
  return Step::kEnd;
}

bool ElementReader::walk_fields(const Element& parent, Sizes sizes, std::span<const Field> fields,
                                void* record) {
  return walk(parent, sizes, [&](const Element& child) { return field(child, fields, record); });
}

void ElementReader::limit_work() {
  constexpr int kPasses = 4;
  constexpr int64_t kRoomForLeaps = 64 * kBlockSize;
  // A file of 1000 bytes may cost 4000 bytes plus 64 blocks. When the size is not known to be
  // positive, the allowance stays at INT64_MAX.
  if (size() > 0) allowance_ = saturating_add(saturating_mul(size(), kPasses), kRoomForLeaps);
}

LentFile::LentFile(const kcmn_fal_ops* ops, void* file) : table_(ops) {
  if (ops && borrow(*ops, file)) limit_work();
}

int LentFile::finish(bool succeeded) {
  // The file and the position are fetched before close gives the file up. A null file also keeps
  // table_ from being followed when no table was given.
  void* const lent = file();
  const int64_t reached = position();
  close();
  // A table may refuse a position beyond the end, where the size of a cut element leads.
  if (lent && table_->setpos(lent, &reached) != 0 && reached <= size()) return KMKVD_ERR_READ;
  return lent && succeeded ? 0 : KMKVD_ERR_READ;
}

namespace {

template <class Size>
int give_header(LentFile& reader, uint32_t* id, Size* size) {
  Element element;
  // A 32-bit size may take four bytes, which carry 28 bits of value, so the cast below loses
  // nothing. The outputs are written on failure too.
  const bool found = reader.header(element, sizeof(Size));
  set_optional(id, element.id);
  set_optional(size, static_cast<Size>(element.size));
  return reader.finish(found);
}

template <class Value>
int give_vint(const kcmn_fal_ops* ops, void* file, Value* value, int* length) {
  LentFile reader(ops, file);
  // Comes from the first byte alone, so a number too long for Value still reports its length: 08
  // gives 5, while the 32-bit form refuses it and gives the value 0.
  set_optional(length, vint_length(ByteReader(reader.peek(1)).peek()));
  uint64_t number = 0;
  const bool found = reader.vint(sizeof(Value), number);
  set_optional(value, static_cast<Value>(number));
  return reader.finish(found);
}

}  // namespace
}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

int kmkvd_ebml_get_id_len64(const kcmn_fal_ops* ops, void* file, uint32_t* id, uint64_t* size) {
  LentFile reader(ops, file);
  return give_header(reader, id, size);
}

int kmkvd_ebml_get_id_len32(const kcmn_fal_ops* ops, void* file, uint32_t* id, uint32_t* size) {
  LentFile reader(ops, file);
  // Only the log depends on this check. The peek consumes nothing, and the header read fails by
  // itself on the same missing byte.
  if (reader.peek(1).empty()) log_line(Log::kError, "kmkvd_util", "get_id_len32 read buf error");
  return give_header(reader, id, size);
}

int kmkvd_ebml_get_len64(const kcmn_fal_ops* ops, void* file, uint64_t* size) {
  return give_vint(ops, file, size, nullptr);
}

int kmkvd_ebml_get_len32(const kcmn_fal_ops* ops, void* file, uint32_t* value) {
  return give_vint(ops, file, value, nullptr);
}

int kmkvd_ebml_get_len32_rel(const kcmn_fal_ops* ops, void* file, uint32_t* value, int* length) {
  return give_vint(ops, file, value, length);
}

// The data start counts from the buffer's first byte, so it is the header's length: A3 85 gives ID
// A3, size 5 and the result 2. Unlike the file forms, a failure leaves the outputs alone.
int kmkvd_ebml_get_id_len64_buff(const uint8_t* data, int available, uint32_t* id, uint64_t* size) {
  ByteReader bytes(bytes_of(data, available));
  Element element;
  if (!read_header(bytes, element)) return KMKVD_ERR_READ;
  set_optional(id, element.id);
  set_optional(size, static_cast<uint64_t>(element.size));
  return static_cast<int>(element.data_start);
}

// With more than eight bytes the first ones are shifted out and the last eight count.
uint64_t kmkvd_b2v_u64(const uint8_t* data, int n) { return big_endian(bytes_of(data, n)); }
uint32_t kmkvd_b2v_u32(const uint8_t* data, int n) { return static_cast<uint32_t>(kmkvd_b2v_u64(data, n)); }
// Counts the leading zeros of the low eight bits: 1A gives 3, and 0 gives 8.
int kmkvd_get_clz(uint32_t byte) { return vint_length(static_cast<uint8_t>(byte)) - 1; }
