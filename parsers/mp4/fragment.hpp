// One track's share of a movie fragment (ISO/IEC 14496-12, 8.8), and a position among its samples.
#pragma once

#include "parsers/mp4/box_walker.hpp"
#include "parsers/mp4/sample_data.hpp"

namespace kpix::mp4 {

// A sample's entry of "senc" (ISO/IEC 23001-7, 7.2).
struct SampleEncryption {
  static constexpr size_t kSubsampleSize = 6;

  EncryptionParameters parameters;
  Bytes iv;
  Bytes subsamples;
};

struct FragmentSample : Extent {
  // ISO/IEC 14496-12, 8.8.3.1.
  bool is_marked_sync() const {
    constexpr uint32_t kNonSync = 0x10000, kDependsOnOthers = 1;
    return !(flags & kNonSync) && (flags >> 24 & 3) != kDependsOnOthers;
  }

  uint32_t duration = 0;
  uint32_t flags = 0;
  uint32_t description = 0;
  std::optional<SampleEncryption> encryption;
};

class Fragment {
 public:
  Fragment(FileReader& file, const Track& track) : file_(file), track_(track) {}

  // Reads the track's first fragment at or after that offset, and stands at its first sample. After a failure
  // there are no samples.
  [[nodiscard]] bool load(int64_t offset);

  int64_t start() const { return start_; }
  int64_t end() const { return media_end_; }
  // Of the first sample, in the track's timescale.
  std::optional<uint64_t> decode_time() const { return decode_time_; }
  // The samples in front of one that a random access entry names, with numbers that count from 1.
  uint64_t samples_before(uint32_t traf_number, uint32_t run_number, uint32_t sample_number) const;

  // Null behind the last sample.
  const FragmentSample* sample() const { return run_ < runs_.size() ? &sample_ : nullptr; }
  uint64_t sample_number() const { return sample_number_; }
  void advance();

 private:
  struct Traf {
    std::optional<int64_t> base_offset;
    SampleDefaults defaults;
    EncryptionParameters encryption;
    bool has_subsamples;
    uint32_t encrypted_samples;
    size_t encryption_at;  // in rows_
  };

  struct Run {
    size_t traf;
    uint32_t fields;
    uint32_t count;
    int32_t data_offset;
    uint32_t first_flags;
    size_t rows_at;
  };

  static Grammar grammar();
  template <bool (Fragment::*Read)(const Box&)>
  static int handler(const kcmn_fal_ops*, void*, const Box* box, void* context);

  void clear();
  bool read_moof(const Box& box);
  bool read_traf(const Box& box);
  bool read_tfhd(const Box& box);
  bool read_tfdt(const Box& box);
  bool read_trun(const Box& box);
  bool read_senc(const Box& box);
  bool read_uuid(const Box& box);
  bool read_mdat(const Box& box);
  bool keep_rows(uint64_t size);

  void enter_run(size_t index);
  void read_row();
  std::optional<SampleEncryption> next_encryption(const Traf& traf);

  FileReader& file_;
  const Track& track_;

  int64_t start_ = 0;
  int64_t traf_end_ = 0;
  int64_t media_start_ = 0;
  int64_t media_end_ = 0;
  std::optional<uint64_t> decode_time_;
  uint64_t sample_count_ = 0;
  Array<Traf> trafs_;
  Array<Run> runs_;
  Array<uint8_t> rows_;  // of the runs and of the encryption, as they are in the file

  size_t run_ = 0;
  uint32_t sample_in_run_ = 0;
  uint64_t sample_number_ = 0;
  ByteReader run_rows_, encryption_rows_;
  uint32_t encrypted_left_ = 0;
  FragmentSample sample_;
};

}  // namespace kpix::mp4
