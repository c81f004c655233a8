#include "vdec/hevc/screen.hpp"

#include "common/byte_reader.hpp"
#include "vdec/support/decoder.hpp"

namespace kpix::hevc {
namespace {

// H.265, table 7-1.
enum {
  kFirstRandomAccess = 16,
  kIdr = 19,
  kIdrWithoutLeading = 20,
  kLastRandomAccess = 21,
  kSps = 33,
  kPps = 34
};

constexpr size_t kStartCodeSize = 3;

// A decoder builds address tables of the picture's size for every picture parameter set.
constexpr int64_t kMaxTableSamples = 4 * kMaxPictureSamples;

// Holds every header as far as it is read here, with all its scaling lists and reference sets.
constexpr size_t kHeadSize = 4096;

}  // namespace

bool Screen::admits_sequence_set(BitReader bits) {
  Owner<SequenceSet> sps = make_owner<SequenceSet>();
  if (!sps || !read_sequence_set(bits, *sps) || !is_decodable_size(sps->width, sps->height)) return false;
  if (picture_begun_) return true;
  largest_picture_ = std::max(largest_picture_, sps->width * sps->height);
  const uint32_t id = sps->id;
  sequence_sets_[id] = std::move(sps);
  return true;
}

bool Screen::admits_picture_set(BitReader bits) {
  PictureSet pps;
  if (!read_picture_set(bits, pps)) return false;
  picture_sets_[pps.id] = pps;
  table_samples_ += largest_picture_;
  return table_samples_ <= kMaxTableSamples;
}

// A stream within the standard's limits lacks no short-term reference, and seldom a long-term one.
bool Screen::admits_first_slice(BitReader bits, bool idr) const {
  constexpr uint32_t kChroma420 = 1;
  bits.skip(2);
  const uint32_t id = bits.ue();
  if (id >= kMaxPictureSets || !picture_sets_[id]) return false;
  const SequenceSet* sps = sequence_sets_[picture_sets_[id]->sequence_id].get();
  if (!sps || sps->chroma_format != kChroma420) return false;
  const std::optional<int64_t> missing = idr ? 0 : count_missing_references(bits, *sps, *picture_sets_[id]);
  return missing && *missing <= kMaxPictureSamples / (sps->width * sps->height);
}

bool Screen::admits(Bytes units) {
  uint8_t head[kHeadSize];
  for (size_t at = find_start_code(units), end = 0; at < units.size(); at = end) {
    const size_t start = at + kStartCodeSize;
    end = find_start_code(units, start);
    ByteReader unit(units.subspan(start, end - start));
    const int header = unit.be16();
    const int type = header >> 9 & 0x3F;
    const int layer = header >> 3 & 0x3F;
    if (layer != 0 || unit.empty()) continue;
    const auto bits = [&] { return BitReader(unescape(unit.rest(), head)); };
    if (type == kSps && !admits_sequence_set(bits())) return false;
    if (picture_begun_) continue;
    if (type == kPps && !admits_picture_set(bits())) return false;
    picture_begun_ = type >= kFirstRandomAccess && type <= kLastRandomAccess && unit.peek() >> 7;
    if (picture_begun_ && !admits_first_slice(bits(), type == kIdr || type == kIdrWithoutLeading)) {
      return false;
    }
  }
  return true;
}

}  // namespace kpix::hevc
