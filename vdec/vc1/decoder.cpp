// From frame data to pictures: the simple and main profiles' sequence layer (SMPTE 421M, Annex L) and the
// advanced profile's start-code units (Annex E).
#include "vdec/vc1/decoder.hpp"

#include "common/byte_reader.hpp"
#include "platform/targets.hpp"

namespace kpix::vc1 {
namespace {

// Finds the picture in the bytes of a call and drives its decoding. Decoder::decode chooses
// between a sequence layer with frame headers and a stream of start-code units, by state_ and,
// before any sequence is known, by the first bytes. Headers update sequence_ and state_, which
// last from call to call; bits_ is the shared read position for headers and macroblocks. Both
// paths go through start_picture and then decode_rows, and the C functions at the end deliver a
// picture only after success.
enum UnitType {
  kEndOfSequence = 0x0A,
  kSlice = 0x0B,
  kFrame = 0x0D,
  kEntryPoint = 0x0E,
  kSequenceHeader = 0x0F,
  kFirstUserData = 0x1B,
  kLastUserData = 0x1F,
  kNoUnit = -1
};

constexpr size_t kStartCodeSize = 4;
constexpr int kSliceAddressBits = 9;

// The default value, with no type and no body, stands for the end of the data. The body is a view
// of the caller's bytes, still with its emulation prevention bytes.
struct Unit {
  int type = kNoUnit;
  Bytes body;
};

// Takes the next unit off `data`, passing those that mean nothing to a picture.
Unit next_unit(Bytes& data) {
  for (data = data.subspan(find_start_code(data)); data.size() >= kStartCodeSize;) {
    // The search starts behind the current start code, or it would find that one again.
    const size_t end = find_start_code(data, kStartCodeSize);
    const Unit unit{data[kStartCodeSize - 1], data.first(end).subspan(kStartCodeSize)};
    data = data.subspan(end);
    if (unit.type != kEndOfSequence && (unit.type < kFirstUserData || unit.type > kLastUserData)) return unit;
  }
  return {};
}

}  // namespace

int Decoder::set_unit(Bytes unit) {
  bits_ = BitReader(unit);
  if (state_ == State::kSimple) return KPIXCD_OK;
  unescaped_.clear();
  size_t from = 0;
  // Each pass keeps the two bytes ahead of the prevention byte and drops that byte: 00 00 03 01
  // becomes 00 00 01. The search resumes behind it.
  for (size_t at; (at = find_start_code(unit, from, kEmulationPrevention)) < unit.size(); from = at + 3) {
    if (!unescaped_.reserve(unit.size()) || !unescaped_.append(unit.first(at + 2).subspan(from))) {
      return KPIXCD_ERR_NOMEM;
    }
  }
  // Without such a byte bits_ reads the caller's data directly; otherwise it reads unescaped_,
  // which the next call overwrites.
  if (from == 0) return KPIXCD_OK;
  if (!unescaped_.append(unit.subspan(from))) return KPIXCD_ERR_NOMEM;
  bits_ = BitReader(unescaped_);
  return KPIXCD_OK;
}

int Decoder::take_sequence_layer(Bytes layer) {
  end_picture();
  // sequence_ is overwritten even on failure, so the state has to leave kSimple then. The complex
  // profile's KPIXCD_ERR_ARG leads to kRefused, in which decode turns down later data at once.
  int result = read_sequence_layer(layer, sequence_);
  if (result == KPIXCD_OK && !has_supported_size(sequence_)) result = KPIXCD_ERR_NOMEM;
  state_ = result == KPIXCD_OK        ? State::kSimple
           : result == KPIXCD_ERR_ARG ? State::kRefused
                                      : State::kNoSequence;
  return result;
}

int Decoder::take_sequence_header() {
  end_picture();
  // Works on a copy, so a bad header leaves the current sequence in force. Starting from an
  // advanced sequence keeps what its entry point set, such as the quantiser and the loop filter,
  // when no new entry point follows.
  Sequence sequence = sequence_.advanced ? sequence_ : Sequence();
  if (const int result = read_sequence_header(bits_, sequence)) return result;
  if (!has_supported_size(sequence)) return KPIXCD_ERR_NOMEM;
  sequence_ = sequence;
  state_ = State::kAdvanced;
  return KPIXCD_OK;
}

int Decoder::take_entry_point() {
  end_picture();
  Sequence sequence = sequence_;
  const int result = state_ == State::kAdvanced ? read_entry_point(bits_, sequence) : KPIXCD_ERR_NO_INFO;
  // No size check is needed: read_entry_point accepts nothing above the maximum, which
  // take_sequence_header has checked.
  if (result == KPIXCD_OK) sequence_ = sequence;
  return result;
}

int Decoder::decode(Bytes data) {
  if (state_ == State::kRefused) return KPIXCD_ERR_ARG;
  const bool advanced =
      state_ == State::kAdvanced || (state_ == State::kNoSequence && has_text(data, "\0\0\1\x0F"));
  const int result = advanced ? decode_units(data) : decode_simple(data);
  // bits_ may view the caller's data, so it must not outlast the call.
  bits_ = {};
  end_picture();
  return result;
}

int Decoder::decode_simple(Bytes data) {
  ByteReader frame(data);
  if (is_sequence_layer(data)) {
    if (const int result = take_sequence_layer(frame.take(kSequenceLayerSize))) return result;
  }
  // A sequence layer with nothing behind it ends here too, but is remembered for the next call.
  if (state_ != State::kSimple || frame.empty()) return KPIXCD_ERR_NO_PICTURE;
  const uint32_t size = frame.le24();
  frame.skip(1 + sizeof(uint32_t));  // flags, time stamp
  bits_ = BitReader(frame.take_up_to(size));
  if (const int result = start_picture()) return result;
  if (!picture_.intra || !decode_rows(sequence_.mb_h(), sequence_.loop_filter)) return KPIXCD_ERR_DECODE;
  if (picture_.range_reduced) {
    const size_t luma_size = frame_.width * frame_.height;
    for (const int plane : {0, 1, 2}) {
      expand_range(frame_.plane[plane], plane == 0 ? luma_size : luma_size / 4);
    }
  }
  return KPIXCD_OK;
}

int Decoder::decode_units(Bytes data) {
  for (;;) {
    const Unit unit = next_unit(data);
    if (const int result = set_unit(unit.body)) return result;
    switch (unit.type) {
      case kFrame: return decode_advanced_picture(data);
      case kEntryPoint:
        if (take_entry_point() != KPIXCD_OK) return KPIXCD_ERR_DECODE;
        break;
      case kSequenceHeader:
        if (const int result = take_sequence_header()) {
          // A first header's own error reaches the caller. Once a sequence is in force, a bad
          // header counts as damage to the stream, except for lack of memory.
          return state_ == State::kAdvanced && result != KPIXCD_ERR_NOMEM ? KPIXCD_ERR_DECODE : result;
        }
        break;
      default: return KPIXCD_ERR_DECODE;
    }
  }
}

// Nothing in a unit says how many rows it has: it ends where the next slice begins. Only the frame unit's
// rows pass the loop filter.
int Decoder::decode_advanced_picture(Bytes following) {
  if (const int result = start_picture()) return result;
  if (!picture_.intra) return KPIXCD_ERR_NO_PICTURE;
  for (bool filtered = sequence_.loop_filter;; filtered = false) {
    const Unit next = next_unit(following);
    int end_row = sequence_.mb_h();
    // The address can be read from the escaped body: its 9 bits lie in the first two bytes, and a
    // prevention byte is the third at the earliest.
    if (next.type == kSlice) end_row = std::min<int>(end_row, BitReader(next.body).read(kSliceAddressBits));
    // Slices must begin further down each time. With 30 rows and slices at 10 and 20, the passes
    // end at rows 10, 20 and 30.
    if (end_row <= slice_row_ || !decode_rows(end_row, filtered)) return KPIXCD_ERR_DECODE;
    if (!has_macroblocks_left()) return KPIXCD_OK;
    // Rows are left only if a slice cut the pass short, so `next` is that slice.
    if (const int result = set_unit(next.body)) return result;
    slice_row_ = static_cast<int>(bits_.read(kSliceAddressBits));
    if (!start_slice()) return KPIXCD_ERR_DECODE;
  }
}

int Decoder::deliver(kpixcd_param* param, kimgp_image* out, kpixcd_result* res) const {
  return deliver_picture(frame_.picture(frame_.width, frame_.height), sequence_.width, sequence_.height,
                         param, out, res);
}

}  // namespace kpix::vc1

using kpix::vc1::Decoder;

void* kvc1td_create(int, int* err, kpixc_dbuf_alloc_fn) { return kpix::create_decoder<Decoder>(true, err); }

int kvc1td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  Decoder* const decoder = kpix::handle_cast<Decoder>(instance);
  const kpix::Bytes data = kpix::frame_bytes(frame, param);
  if (!decoder || data.empty()) return KPIXCD_ERR_ARG;
  const int result = decoder->decode(data);
  // `out` and `res` are not passed on unless decoding succeeded.
  return result == KPIXCD_OK ? decoder->deliver(param, out, res) : result;
}
KPIX_ROAD_ENTRY(vc1_decode, kvc1td_decode);

void kvc1td_delete(void* instance) { kpix::delete_handle<Decoder>(instance); }
