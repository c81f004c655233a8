// The HEVC decoder library over libde265, on the caller's thread. It decodes random-access pictures and hands
// them back as 8-bit 4:2:0.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include <hwy/highway.h>
#include <libde265/de265.h>

#include "platform/hdec.hpp"
#include "platform/hdec_coverage.hpp"

namespace {

namespace hn = hwy::HWY_NAMESPACE;
using Bytes = std::span<const uint8_t>;

constexpr int kFailed = -1;
constexpr int kPlanes = 3;
constexpr uint8_t kStartCode[] = {0, 0, 1};
constexpr uint8_t kFillerUnit[] = {0x4C, 0x01, 0x80};

// H.265, table A.8: the most that any level allows.
constexpr int kMaxSliceSegments = 600;

// H.265, 7.3.1.2 and table 7-1.
class Unit {
 public:
  explicit Unit(Bytes bytes) : bytes_(bytes) {}

  Bytes bytes() const { return bytes_; }
  bool is_base_layer() const {
    return bytes_.size() > kHeaderSize && (bytes_[0] & 1) == 0 && bytes_[1] >> 3 == 0;
  }
  bool is_random_access() const { return type() >= kFirstRandomAccess && type() <= kLastRandomAccess; }
  bool is_parameter_set() const { return type() == kSps || type() == kPps; }
  bool is_first_slice() const { return type() <= kLastSlice && bytes_[kHeaderSize] >> 7; }

 private:
  static constexpr size_t kHeaderSize = 2;
  enum { kFirstRandomAccess = 16, kLastRandomAccess = 21, kLastSlice = 31, kSps = 33, kPps = 34 };

  int type() const { return bytes_[0] >> 1 & 0x3F; }

  Bytes bytes_;
};

size_t next_start_code(Bytes data, size_t from) {
  const void* found = memmem(data.data() + from, data.size() - from, kStartCode, sizeof kStartCode);
  return found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data.data()) : data.size();
}

template <class Call>
int guarded(Call call) {
  try {
    return call() ? 0 : kFailed;
  } catch (...) {
    return kFailed;
  }
}

// libde265 only warns of these, and goes on with older parameter sets or a picture that is partly noise.
bool is_damage(de265_error warning) {
  return warning == DE265_WARNING_SPS_HEADER_INVALID || warning == DE265_WARNING_PPS_HEADER_INVALID ||
         warning == DE265_WARNING_PREMATURE_END_OF_SLICE_SEGMENT ||
         warning == DE265_WARNING_CTB_OUTSIDE_IMAGE_AREA || warning == DE265_WARNING_SLICEHEADER_INVALID ||
         warning == DE265_WARNING_EOSS_BIT_NOT_SET || warning == DE265_WARNING_SLICE_SEGMENT_ADDRESS_INVALID;
}

// Replaces a row of 16-bit samples by their top 8 bits. Writing stays behind reading.
void narrow_row(uint8_t* row, int width, int shift) {
  const hn::Full128<uint16_t> words;
  const hn::Rebind<int16_t, decltype(words)> signed_words;
  const hn::Rebind<uint8_t, decltype(words)> bytes;
  constexpr int kLanes = 8;
  int x = 0;
  for (; x + kLanes <= width; x += kLanes) {
    const auto samples = hn::BitCast(words, hn::LoadU(hn::Full128<uint8_t>(), row + 2 * x));
    hn::StoreU(hn::DemoteTo(bytes, hn::BitCast(signed_words, hn::ShiftRightSame(samples, shift))), bytes,
               row + x);
  }
  for (; x < width; ++x) {
    row[x] = static_cast<uint8_t>(std::min((row[2 * x] | row[2 * x + 1] << 8) >> shift, 255));
  }
}

}  // namespace

// Slices are decoded as they come. The picture is filtered once it is known to have them all: when the next
// one begins, or when the caller asks for output.
struct hdecd_decoder {
 public:
  ~hdecd_decoder() {
    if (context_) de265_free_decoder(context_);
  }

  bool open() {
    context_ = de265_new_decoder();
    de265_image_allocation allocation = {get_buffer, release_buffer};
    if (context_) de265_set_image_allocation_functions(context_, &allocation, this);
    return context_ != nullptr;
  }

  bool take(Bytes data, hdecd_stat& status) {
    status = {.consumed = static_cast<int32_t>(data.size()), .picture = -1};
    for (size_t at = next_start_code(data, 0), end = 0; at < data.size(); at = end) {
      const size_t start = at + sizeof kStartCode;
      end = next_start_code(data, start);
      const Unit unit(data.subspan(start, end - start));
      if (!unit.is_base_layer()) continue;
      if (slices_ > 0 && (unit.is_first_slice() || unit.is_parameter_set())) {
        status = {.consumed = static_cast<int32_t>(at), .picture = 0};
        return finish_picture();
      }
      if (!feed(unit)) return false;
    }
    return true;
  }

  bool finish_picture() {
    if (std::exchange(slices_, 0) == 0) return true;
    if (!coverage_.finish() || de265_flush_data(context_) != DE265_OK) return false;
    // `more` stays set for as long as a picture waits to be taken.
    for (int more = 1; more && !image_; image_ = de265_peek_next_picture(context_)) {
      if (!step(more)) return false;
    }
    return image_ != nullptr;
  }

  // Nothing refers to a picture once it is out, so a deep one is narrowed where it lies.
  hdecd_pic* pull() {
    const de265_image* image = std::exchange(image_, nullptr);
    if (!image) return nullptr;
    picture_ = {.width = de265_get_image_width(image, 0),
                .height = de265_get_image_height(image, 0),
                .format = kHdecYuv420};
    for (int i = 0; i < kPlanes; ++i) {
      uint8_t* row = picture_.plane[i] =
          const_cast<uint8_t*>(de265_get_image_plane(image, i, &picture_.stride[i]));
      const int shift = de265_get_bits_per_pixel(image, i) - 8;
      if (shift <= 0) continue;
      const int width = de265_get_image_width(image, i);
      for (int y = de265_get_image_height(image, i); y > 0; --y, row += picture_.stride[i]) {
        narrow_row(row, width, shift);
      }
    }
    return &picture_;
  }

 private:
  static int get_buffer(de265_decoder_context*, de265_image_spec* spec, de265_image* image, void* self) {
    return static_cast<hdecd_decoder*>(self)->allocate(*spec, image);
  }

  static void release_buffer(de265_decoder_context*, de265_image* image, void*) {
    std::free(de265_get_image_plane_user_data(image, 0));
  }

  // All planes in one block, which starts with luma. Vector code reads a little beyond the last row.
  bool allocate(const de265_image_spec& spec, de265_image* image) {
    constexpr size_t kAlignment = 64;
    de265_set_parameter_bool(context_, DE265_DECODER_PARAM_DISABLE_SAO, false);
    if (de265_get_chroma_format(image) != de265_chroma_420) return false;
    const auto sample_size = [&](int plane) { return de265_get_bits_per_pixel(image, plane) > 8 ? 2 : 1; };
    size_t strides[kPlanes], starts[kPlanes + 1] = {};
    for (int i = 0; i < kPlanes; ++i) {
      const int step = i == 0 ? 1 : 2;
      strides[i] = hwy::RoundUpTo(static_cast<size_t>(spec.width / step * sample_size(i)), kAlignment);
      starts[i + 1] = starts[i] + strides[i] * static_cast<size_t>(spec.height / step);
    }
    std::unique_ptr<uint8_t, decltype(&std::free)> block(
        static_cast<uint8_t*>(std::calloc(starts[kPlanes] + kAlignment, 1)), std::free);
    if (!block || !coverage_.start({block.get(), strides[0], spec.width, spec.height, sample_size(0)})) {
      return false;
    }
    uint8_t* const planes = block.release();
    for (int i = 0; i < kPlanes; ++i) {
      de265_set_image_plane(image, i, planes + starts[i], static_cast<int>(strides[i]), planes);
    }
    return true;
  }

  bool push(Bytes unit) {
    return de265_push_NAL(context_, unit.data(), static_cast<int>(unit.size()), 0, nullptr) == DE265_OK;
  }

  bool step(int& more) {
    const de265_error result = de265_decode(context_, &more);
    if (!de265_isOK(result) || is_damage(result)) return false;
    while (const de265_error warning = de265_get_warning(context_)) {
      if (is_damage(warning)) return false;
    }
    return true;
  }

  // No other unit has a part in a random-access picture.
  bool feed(const Unit& unit) {
    const bool is_slice = unit.is_random_access() && (slices_ > 0 || unit.is_first_slice());
    if (!is_slice && !unit.is_parameter_set()) return true;
    if (slices_ == 0 && std::exchange(has_picture_, false)) {
      image_ = nullptr;
      coverage_ = {};
      de265_reset(context_);
    }
    // A slice that fails gives up its picture.
    const int slices_before = std::exchange(slices_, 0);
    has_picture_ = is_slice;
    if (slices_before == kMaxSliceSegments) return false;
    if (!push(unit.bytes())) return false;
    if (!is_slice) return true;
    // libde265 takes a caller's memory only for a picture that it expects to leave without sample adaptive
    // offsets. allocate() switches them on again.
    if (slices_before == 0) de265_set_parameter_bool(context_, DE265_DECODER_PARAM_DISABLE_SAO, true);
    // Once it has been flushed, it takes an empty queue for the end of the picture.
    if (!push(kFillerUnit)) return false;
    for (int more = 0; de265_get_number_of_NAL_units_pending(context_) > 1;) {
      if (!step(more)) return false;
    }
    if (!coverage_.note_slice()) return false;
    slices_ = slices_before + 1;
    return true;
  }

  de265_decoder_context* context_ = nullptr;
  int slices_ = 0;            // of the picture in progress
  bool has_picture_ = false;  // in progress, given up or finished
  kpix::Coverage coverage_;
  const de265_image* image_ = nullptr;
  hdecd_pic picture_ = {};
};

int hdec_init() {
  return guarded([] { return de265_init() == DE265_OK; });
}

void hdec_deinit() { de265_free(); }

hdecd_decoder* hdecd_create(hdecd_params*, int*) {
  std::unique_ptr<hdecd_decoder> decoder(new (std::nothrow) hdecd_decoder);
  return decoder && guarded([&] { return decoder->open(); }) == 0 ? decoder.release() : nullptr;
}

void hdecd_delete(hdecd_decoder* decoder) { delete decoder; }

int hdecd_decode(hdecd_decoder* decoder, hdecd_bitb* input, hdecd_stat* status) {
  return guarded([&] { return decoder->take({input->data, static_cast<size_t>(input->size)}, *status); });
}

int hdecd_config(hdecd_decoder* decoder, int setting, void*, int*) {
  return guarded([&] { return setting == kHdecOutputNow && decoder->finish_picture(); });
}

int hdecd_pull(hdecd_decoder* decoder, hdecd_pic** picture) {
  *picture = decoder->pull();
  return 0;
}
