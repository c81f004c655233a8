/*
 * Finds one track's part of a movie fragment and steps through its samples. load() walks the
 * boxes, whose readers copy the rows of runs and encryption undecoded to rows_ and note where they
 * begin. A "moof" starts the collection afresh, and the first "mdat" after a matching "tfhd" ends
 * it. From then on enter_run() and read_row() decode one sample at a time into sample_, driven by
 * advance(). The rows are read strictly forwards, so going back takes another load().
 */
#include "parsers/mp4/fragment.hpp"

namespace kpix::mp4 {
namespace {

// The flags of "tfhd".
constexpr uint32_t kHasBaseOffset = 0x1, kHasDescription = 0x2, kHasDefaultDuration = 0x8,
                   kHasDefaultSize = 0x10, kHasDefaultFlags = 0x20;
// Of "trun".
constexpr uint32_t kHasDataOffset = 0x1, kHasFirstFlags = 0x4, kHasDuration = 0x100, kHasSize = 0x200,
                   kHasFlags = 0x400, kHasTimeOffset = 0x800;
// Of "senc".
constexpr uint32_t kHasParameters = 0x1, kHasSubsamples = 0x2;

constexpr uint32_t kAnyTrack = UINT32_MAX;
constexpr int kMaxIvSize = 16;

constexpr uint32_t or_default(uint32_t value, uint32_t fallback) { return value ? value : fallback; }

}  // namespace

// Fits a member function to the walker's callback, with the Fragment as context. A file error
// fails the box even if the reader returned true.
template <bool (Fragment::*Read)(const Box&)>
int Fragment::handler(const kcmn_fal_ops*, void*, const Box* box, void* context) {
  Fragment& fragment = *static_cast<Fragment*>(context);
  return (fragment.*Read)(*box) && fragment.file_.ok() ? int{KPIX_PARSER_OK} : KMP4FD_ERR_FAIL;
}

Grammar Fragment::grammar() {
  // By the little-endian number of each code, as the movie's table is.
  static constexpr kmp4fd_handler kBoxes[] = {
      {fourcc_le("senc"), kFull, kLeaf, handler<&Fragment::read_senc>},
      {fourcc_le("mfhd"), kFull, kLeaf, nullptr},
      {fourcc_le("tfhd"), kFull, kLeaf, handler<&Fragment::read_tfhd>},
      {fourcc_le("uuid"), kPlain, kLeaf, handler<&Fragment::read_uuid>},
      {fourcc_le("traf"), kPlain, kEnter, handler<&Fragment::read_traf>},
      {fourcc_le("moof"), kPlain, kEnter, handler<&Fragment::read_moof>},
      {fourcc_le("trun"), kFull, kLeaf, handler<&Fragment::read_trun>},
      {fourcc_le("mdat"), kPlain, kLeaf, handler<&Fragment::read_mdat>},
      {fourcc_le("tfdt"), kFull, kLeaf, handler<&Fragment::read_tfdt>},
      {fourcc_le("sidx"), kFull, kLeaf, nullptr},
  };
  static_assert(std::ranges::is_sorted(kBoxes, {}, &kmp4fd_handler::type));
  return {.rows = kBoxes};
}

void Fragment::clear() {
  trafs_.clear();
  runs_.clear();
  rows_.clear();
  decode_time_.reset();
  sample_count_ = sample_number_ = 0;
  media_start_ = 0;
}

// A media_start_ other than 0 ends the walk. After a failure runs_ is empty, which makes sample()
// null, and end() lies behind any offset. Success does not promise a sample: if the runs are
// empty, sample() is null as well.
bool Fragment::load(int64_t offset) {
  clear();
  file_.clear_error();
  file_.seek(offset);
  for (BoxWalker walker(file_, grammar(), this); media_start_ == 0;) {
    if (walker.at_end() || !walker.step()) {
      clear();
      media_end_ = INT64_MAX;
      return false;
    }
  }
  enter_run(0);
  return true;
}

bool Fragment::read_moof(const Box& box) {
  clear();
  start_ = box.start;
  return true;
}

bool Fragment::read_traf(const Box& box) {
  traf_end_ = box.end;
  return true;
}

bool Fragment::read_tfhd(const Box& box) {
  // Another track's "traf" is left at once, so that its runs are not taken for this track's.
  if (const uint32_t id = file_.be32(); id != track_.id && id != kAnyTrack) {
    file_.seek(std::max(traf_end_, box.end));
    return true;
  }
  Traf traf = {.defaults = track_.defaults};
  SampleDefaults& defaults = traf.defaults;
  // The order of these reads is the order in the file. A duration or size of 0 leaves the track's
  // default in place, while description and flags count even when they are 0.
  if (box.flags & kHasBaseOffset) traf.base_offset = saturate<int64_t>(file_.be64());
  if (box.flags & kHasDescription) defaults.description = file_.be32();
  if (box.flags & kHasDefaultDuration) defaults.duration = or_default(file_.be32(), defaults.duration);
  if (box.flags & kHasDefaultSize) defaults.size = or_default(file_.be32(), defaults.size);
  if (box.flags & kHasDefaultFlags) defaults.flags = file_.be32();
  return trafs_.push_back(traf);
}

bool Fragment::read_tfdt(const Box& box) {
  // A second matching "traf" must not overwrite the time, which belongs to the fragment's first
  // sample.
  if (trafs_.size() == 1) decode_time_ = read_versioned(file_, box);
  return true;
}

bool Fragment::keep_rows(uint64_t size) {
  Array<uint8_t> rows;
  return file_.load(rows, size) == FileReader::Load::kOk && rows_.append(rows);
}

bool Fragment::read_trun(const Box& box) {
  if (trafs_.empty()) return true;
  // rows_at is taken before keep_rows() makes rows_ grow. With duration and size present, 10
  // samples take 10 * 4 * 2 = 80 bytes.
  Run run = {.traf = trafs_.size() - 1, .fields = box.flags, .count = file_.be32(), .rows_at = rows_.size()};
  if (box.flags & kHasDataOffset) run.data_offset = static_cast<int32_t>(file_.be32());
  if (box.flags & kHasFirstFlags) run.first_flags = file_.be32();
  const int row_fields = std::popcount(box.flags & (kHasDuration | kHasSize | kHasFlags | kHasTimeOffset));
  const uint64_t size = uint64_t{run.count} * sizeof(uint32_t) * static_cast<unsigned>(row_fields);
  // Rows may be empty, so the file's size has to bound their number.
  sample_count_ += run.count;
  if (std::cmp_greater(sample_count_, file_.size()) || size > bytes_left(file_, box)) return false;
  return keep_rows(size) && runs_.push_back(run);
}

bool Fragment::read_senc(const Box& box) {
  if (trafs_.empty()) return true;
  Traf& traf = trafs_.back();
  // The track's parameters hold unless the box brings its own.
  traf.encryption = track_.encryption;
  if (box.flags & kHasParameters) file_.read(&traf.encryption, sizeof traf.encryption);
  traf.has_subsamples = box.flags & kHasSubsamples;
  traf.encrypted_samples = file_.be32();
  traf.encryption_at = rows_.size();
  return traf.encryption.iv_size <= kMaxIvSize && keep_rows(bytes_left(file_, box));
}

bool Fragment::read_uuid(const Box& box) {
  static constexpr char kPiffEncryption[] =
      "\xa2\x39\x4f\x52\x5a\x9b\x4f\x14\xa2\x44\x6c\x42\x7c\x64\x8d\xf4";
  if (!has_text(box.ext_type, kPiffEncryption)) return true;
  // The table lists "uuid" as plain, so version and flags are read here; read_senc() depends on
  // the flags.
  Box full = box;
  full.version = file_.u8();
  full.flags = file_.be24();
  return read_senc(full);
}

bool Fragment::read_mdat(const Box& box) {
  // Without a match so far this media belongs to other tracks, and the walk goes on to the next
  // fragment.
  if (trafs_.empty()) return true;
  media_start_ = box.start + box.hdr_size;
  media_end_ = box.end;
  return true;
}

// A "traf" number out of range means the first one; 0 wraps around and is out of range too. With
// runs of 5 and 7 samples, run 2 and sample 3 give 5 + 2 = 7. An unknown run gives 0, and an
// unknown sample the start of its run.
uint64_t Fragment::samples_before(uint32_t traf_number, uint32_t run_number, uint32_t sample_number) const {
  // Most writers count the other tracks' "traf" boxes too.
  const size_t traf = traf_number - 1 < trafs_.size() ? traf_number - 1 : 0;
  uint64_t samples = 0;
  uint32_t runs_in_traf = 0;
  for (const Run& run : runs_) {
    if (run.traf == traf && ++runs_in_traf == run_number) {
      return samples + (sample_number - 1 < run.count ? sample_number - 1 : 0);
    }
    samples += run.count;
  }
  return 0;
}

// A run without an offset of its own follows the one before it.
void Fragment::enter_run(size_t index) {
  // Empty runs are passed over, but not before they have set the offset and the encryption rows:
  // the run behind them compares its "traf" with theirs and would not do it again.
  for (run_ = index; run_ < runs_.size(); ++run_) {
    const Run& run = runs_[run_];
    const Traf& traf = trafs_[run.traf];
    if (run_ == 0) sample_.offset = media_start_;
    if (run_ == 0 || runs_[run_ - 1].traf != run.traf) {
      sample_.offset = traf.base_offset.value_or(sample_.offset);
      encryption_rows_ = ByteReader(rows_).at(traf.encryption_at);
      encrypted_left_ = traf.encrypted_samples;
    }
    if (run.fields & kHasDataOffset) {
      // Without a base offset this counts from the "moof": a start of 1000 and an offset of 208
      // give 1208.
      sample_.offset = saturating_add(traf.base_offset.value_or(start_), run.data_offset);
    }
    run_rows_ = ByteReader(rows_).at(run.rows_at);
    sample_in_run_ = 0;
    if (run.count > 0) return read_row();
  }
}

void Fragment::read_row() {
  const Run& run = runs_[run_];
  const Traf& traf = trafs_[run.traf];
  const auto field = [&](uint32_t flag) { return run.fields & flag ? run_rows_.be32() : 0; };
  sample_.duration = or_default(field(kHasDuration), traf.defaults.duration);
  sample_.size = or_default(field(kHasSize), traf.defaults.size);
  // Flags of 0 are a value like others, so the default applies just when the field is absent.
  sample_.flags = run.fields & kHasFlags ? run_rows_.be32() : traf.defaults.flags;
  if (sample_in_run_ == 0 && run.fields & kHasFirstFlags) sample_.flags = run.first_flags;
  // The value is not used, but reading it brings run_rows_ to the next row.
  field(kHasTimeOffset);
  sample_.description = traf.defaults.description;
  sample_.encryption = next_encryption(traf);
}

std::optional<SampleEncryption> Fragment::next_encryption(const Traf& traf) {
  if (encrypted_left_ == 0) return {};
  --encrypted_left_;
  SampleEncryption entry = {.parameters = traf.encryption,
                            .iv = encryption_rows_.take(traf.encryption.iv_size)};
  if (traf.has_subsamples) {
    entry.subsamples = encryption_rows_.take(encryption_rows_.be16() * SampleEncryption::kSubsampleSize);
  }
  return encryption_rows_.ok() ? std::optional(entry) : std::nullopt;
}

// Needs a current sample. Its size is added before read_row() replaces it: 5000 and a size of 300
// put the next sample at 5300, unless a new run sets its own offset.
void Fragment::advance() {
  ++sample_number_;
  sample_.offset = saturating_add(sample_.offset, sample_.size);
  if (++sample_in_run_ < runs_[run_].count) return read_row();
  enter_run(run_ + 1);
}

}  // namespace kpix::mp4
