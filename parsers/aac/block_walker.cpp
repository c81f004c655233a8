// The elements of a raw data block: ISO/IEC 14496-3, 4.4.2.1.
#include "common/memory.hpp"
#include "parsers/aac/channel_stream.hpp"
#include "parsers/aac/headers.hpp"

// Which channels the elements of a block fill.
struct kaacd_elements {
  static constexpr int kMaxChannels = 6;

  struct Element {
    int id, tag, first_channel;
  };

  // The element's first channel, or -1 when there is no room.
  int add(int id, int tag, int width) {
    // A refused element changes nothing. With five channels taken, a pair would need a seventh and
    // gets -1, while a single still fits.
    if (channels + width > kMaxChannels) return -1;
    // The channel count is stored before it grows: a pair followed by a single gets first channels
    // 0 and 2.
    seen[count++] = {id, tag, channels};
    return std::exchange(channels, channels + width);
  }

  // One entry per channel is enough, because callers add only elements that are at least one
  // channel wide.
  Element seen[kMaxChannels];
  int count;
  int channels;
};

namespace kpix::aac {
namespace {

// The order gives the three-bit codes of the bitstream, 0 to 7, so each value that can be read has
// a name.
enum ElementId { kSingle, kPair, kCoupling, kLfe, kData, kProgram, kFill, kEnd };

constexpr int kTagBits = 4;

// The comparison yields 1 for a single or LFE element and 0 for the ids that carry no output
// channel, coupling included.
int channels_of(int id) { return id == kPair ? 2 : id == kSingle || id == kLfe; }

// Table 4.82: the lowest rate that takes the tables of each index.
int get_sf_idx(int rate) {
  // The limits descend, so the number of them above the rate is the index: 44100 lies below the
  // first four and gives 4. A rate under 9391 gives 11.
  constexpr int kLowest[] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
  return static_cast<int>(std::ranges::count_if(kLowest, [&](int lowest) { return rate < lowest; }));
}

// Measures one block by parsing it without decoding samples, noting in the caller's kaacd_elements
// which channels its elements fill. Lengths are mostly implicit in the format, so each element has
// to be parsed to find where the next begins.
class BlockWalker {
 public:
  BlockWalker(Bytes input, int sample_rate, kaacd_elements& elements)
      : bits_(input), stream_(bits_, kRates[get_sf_idx(sample_rate)]), elements_(elements) {}

  // The block's length in bytes, or a kaacd_err.
  int walk() {
    elements_ = {};
    for (int id = kEnd, previous = kEnd;; previous = id) {
      id = static_cast<int>(bits_.read(3));
      const int result = element(id, previous);
      // Checked ahead of the result, so input that runs out counts as malformed whatever the
      // element reported. This check also ends the loop when no end element ever comes.
      if (!bits_.ok()) return KAACD_ERR_MALFORMED;
      if (result != 0) return result;
      if (id == kEnd) break;
    }
    bits_.align();
    // The alignment makes the position a whole number of bytes. A block without any channel
    // element is refused.
    return elements_.channels > 0 ? static_cast<int>(bits_.position() / 8) : KAACD_ERR_UNSUPPORTED;
  }

 private:
  int element(int id, int previous) {
    if (const int width = channels_of(id); width > 0) {
      // The tag is read as an argument of add(), which puts it directly after the id, where the
      // bitstream has it.
      if (elements_.add(id, static_cast<int>(bits_.read(kTagBits)), width) < 0) return KAACD_ERR_CHANNELS;
      return id == kPair ? channel_pair() : stream_.individual_channel_stream(false);
    }
    if (id == kCoupling) return coupling_channel();
    if (id == kFill) return fill(previous);
    if (id == kData) data_stream();
    if (id == kProgram) read_program(bits_);
    return 0;
  }

  int channel_pair() {
    enum { kMaskByBand = 1, kReservedMask = 3 };
    const bool common_window = bits_.flag();
    if (common_window) {
      // A shared window description is read once here, and both channel streams are then told not
      // to read their own.
      if (const int result = stream_.ics_info(); result != 0) return result;
      const uint32_t ms_mask = bits_.read(2);
      if (ms_mask == kReservedMask) return KAACD_ERR_MALFORMED;
      // Only this mask value is followed by a bit per band, and the number of bands is known only
      // after ics_info().
      if (ms_mask == kMaskByBand) bits_.skip(stream_.bands());
    }
    const int left = stream_.individual_channel_stream(common_window);
    return left != 0 ? left : stream_.individual_channel_stream(common_window);
  }

  int coupling_channel() {
    constexpr uint32_t kLeftAndRight = 3;
    bits_.skip(kTagBits);
    const bool independent = bits_.flag();
    // A target takes one gain list, or two when it is a pair coupled on both sides. The first list
    // is implied, so the loop below reads one fewer: a both-sided pair and a single make three
    // lists, of which two are present.
    int gain_lists = 0;
    for (uint32_t targets = bits_.read(3) + 1; targets > 0; --targets) {
      const bool pair = bits_.flag();
      bits_.skip(kTagBits);
      gain_lists += pair && bits_.read(2) == kLeftAndRight ? 2 : 1;
    }
    bits_.skip(4);  // domain, sign, scale
    // This has to come before the gains, whose number depends on the codebooks it reads.
    if (const int result = stream_.individual_channel_stream(false); result != 0) return result;
    while (--gain_lists > 0) get_cc_gain(independent || bits_.flag());
    return 0;
  }

  void get_cc_gain(bool common) {
    // A common gain is one code for the whole list; otherwise there is a code for each band whose
    // book is not silent.
    for (int gains = common ? 1 : stream_.bands_with_a_book(); gains > 0; --gains) kScaleFactors.read(bits_);
  }

  void data_stream() {
    bits_.skip(kTagBits);
    const bool aligned = bits_.flag();
    int count = static_cast<int>(bits_.read(8));
    // A count of 255 announces a second byte to add, so 255 and then 10 mean 265 bytes.
    if (count == UINT8_MAX) count += static_cast<int>(bits_.read(8));
    if (aligned) bits_.align();
    bits_.skip(8 * count);
  }

  // No payload changes the length that the count gives.
  int fill(int previous) {
    enum { kLongCount = 15, kSbr = 13, kSbrWithCrc = 14 };
    int count = static_cast<int>(bits_.read(4));
    // 15 followed by 20 means 34 bytes; the extra byte counts from 14.
    if (count == kLongCount) count += static_cast<int>(bits_.read(8)) - 1;
    // The type is peeked at and not consumed, because the count includes it. With a count of 0
    // these bits would already belong to the next element.
    const bool sbr = count > 0 && (bits_.peek(4) == kSbr || bits_.peek(4) == kSbrWithCrc);
    // SBR data is refused only directly after a single or pair element; elsewhere it is skipped
    // like other fill.
    if (sbr && previous != kSingle && previous != kPair) return KAACD_ERR_UNSUPPORTED;
    bits_.skip(8 * count);
    return 0;
  }

  // Declared ahead of stream_, which is constructed from it.
  BitReader bits_;
  ChannelStream stream_;
  kaacd_elements& elements_;
};

bool is_context(const kaacd_ctx* ctx) { return ctx && ctx->tag == KAACD_TAG; }

}  // namespace
}  // namespace kpix::aac

using namespace kpix;
using namespace kpix::aac;

int kaacfd_kaacd_pre(int sample_rate, const kaacd_input* input, int* bytes, int* channels) {
  if (!input || !bytes || !channels) return KAACD_ERR_CONTEXT;
  kaacd_elements elements;
  // This context borrows the local element list, so it must never reach flush or delete, which
  // would free it. The outputs are copied even after an error and then hold the context's initial
  // values.
  kaacd_ctx ctx = {.tag = KAACD_TAG, .sample_rate = sample_rate, .input = *input, .elements = &elements};
  const int result = kaacfd_kaacd_vld(&ctx);
  *bytes = ctx.bytes;
  *channels = ctx.channels;
  return result;
}

int kaacfd_kaacd_vld(kaacd_ctx* ctx) {
  if (!is_context(ctx) || !ctx->elements) return KAACD_ERR_CONTEXT;
  const int bytes =
      BlockWalker(bytes_of(ctx->input.data, ctx->input.size), ctx->sample_rate, *ctx->elements).walk();
  // A failed walk leaves bytes and channels as they were, but the element list has already been
  // reset and may be partly filled.
  if (bytes < 0) return bytes;
  ctx->bytes = bytes;
  ctx->channels = ctx->elements->channels;
  return 0;
}

int kaacfd_kaacd_get_ch_num(kaacd_ctx* ctx, int element_id, int instance_tag) {
  if (!is_context(ctx) || !ctx->elements) return KAACD_ERR_CONTEXT;
  kaacd_elements& elements = *ctx->elements;
  // Not a pure lookup: an element that the block did not contain is given the next free channels
  // here, so the order of calls decides the assignment. The context's own channel count stays as
  // it was.
  for (const auto& [id, tag, first_channel] : std::span(elements.seen, elements.count)) {
    if (id == element_id && tag == instance_tag) return first_channel;
  }
  const int width = channels_of(element_id);
  const int channel = width > 0 ? elements.add(element_id, instance_tag, width) : -1;
  return channel < 0 ? KAACD_ERR_UNSUPPORTED : channel;
}

int kaacfd_kaacd_ready(kaacd_ctx* ctx) {
  if (!is_context(ctx)) return KAACD_ERR_CONTEXT;
  // Releases a list left by an earlier call before its pointer is overwritten.
  kaacfd_kaacd_flush(ctx);
  ctx->elements = make_owner<kaacd_elements>().release();
  return ctx->elements ? 0 : KAACD_ERR_MEMORY;
}

void kaacfd_kaacd_flush(kaacd_ctx* ctx) {
  // The pointer is cleared as its ownership moves to the local owner, so a second flush finds
  // nothing to free.
  const Owner<kaacd_elements> owner(is_context(ctx) ? std::exchange(ctx->elements, nullptr) : nullptr);
}

void kaacfd_kaacd_delete(kaacd_ctx* ctx) {
  // The element list has to go first, since its pointer is lost with the context.
  kaacfd_kaacd_flush(ctx);
  const Owner<kaacd_ctx> owner(is_context(ctx) ? ctx : nullptr);
}
