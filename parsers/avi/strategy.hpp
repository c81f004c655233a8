// The ways of finding a stream's chunks: through an "idx1" index, through OpenDML indexes, or by scanning.
#pragma once

#include "parsers/avi/chunks.hpp"
#include "parsers/avi/dump.hpp"
#include "parsers/avi/frame_time.hpp"
#include "platform/log.hpp"

namespace kpix::avi {

struct Extent {
  int64_t position = 0;  // 0: there is none
  uint32_t size = 0;
};

// A chunk that reading can begin at.
struct Key {
  kpix_time time = 0;
  int64_t position = 0;  // of its header
  uint32_t entry = 0;    // its number in the index
  uint32_t part = 0;     // which of the OpenDML standard indexes that is
};

// The keys that a stream has shown so far, in order of time.
class KeyCache {
 public:
  explicit KeyCache(int stream_kind) : kind_(stream_kind) {}

  // Video starts at its first chunk and at key frames, audio once a second.
  bool wants(kpix_time time, bool key_frame) const {
    if (keys_.empty()) return key_frame || kind_ != KAVID_STREAM_DRM;
    const kpix_time distance = time - keys_.back().time;
    return kind_ == KAVID_STREAM_AUDIO ? distance >= KPIX_TIME_PER_SECOND : key_frame && distance > 0;
  }

  [[nodiscard]] bool add(const Key& key) { return keys_.push_back(key); }
  // The last key at or before `time`, else the first.
  std::optional<Key> find(kpix_time time) const;
  std::span<const Key> keys() const { return keys_; }

 private:
  int kind_;
  Array<Key> keys_;
};

// The key frames of a video stream's whole index, or of its head.
struct Survey {
  static constexpr uint32_t kHeadFrames = 15000;

  bool head_only = false;
  uint32_t frames = 0;
  Array<kpix_idx_entry> keys;
};

// Looking for a key moves nothing, so a seek may compare several before it lands on one.
class Strategy {
 public:
  Strategy(kavids_handle& stream, kavid_indx_kind kind, const char* log_tag);
  virtual ~Strategy() = default;

  kavid_indx_kind kind() const { return kind_; }
  int64_t position() const { return position_; }
  void log(Log priority, const char* message) const { log_line(priority, log_tag_, "%s", message); }

  // Goes to the beginning.
  virtual bool start() = 0;
  // The stream's next chunk. The strategy then stands behind it.
  virtual std::optional<Chunk> next() = 0;
  // The same without any index.
  std::optional<Chunk> scan();

  // The key at or before the target, or else the first.
  virtual std::optional<Key> find(kpix_time target) = 0;
  // The first key frame that starts at `time` or later, looked for from `from` on.
  virtual std::optional<Key> find_next(const Key& /*from*/, kpix_time /*time*/) { return {}; }
  // The last one that starts at `time` or earlier.
  virtual std::optional<Key> find_previous(kpix_time /*time*/) { return {}; }
  virtual bool finds_previous() const { return false; }
  virtual void land(const Key& key) { position_ = key.position; }

  // What the strategy can tell of the stream's length, or 0.
  virtual kpix_time duration() const { return 0; }
  virtual int survey(Survey&) { return KAVID_ERR_UNSUPPORTED; }
  virtual void dump(Dump&) const {}

 protected:
  struct ScanLimits {
    const char* log_tag;
    bool inside_movi = true;
    int chunks = INT_MAX;
    int reach = kNearReach;
  };
  std::optional<Chunk> scan(const ScanLimits& limits);

  kavids_handle& stream_;
  const kavid_handle& demuxer_;
  FileReader& file_;
  const Pace pace_;
  const char* const log_tag_;
  int64_t position_ = 0;

 private:
  kavid_indx_kind kind_;
};

// Knows the key frames that it has passed, by their first bytes.
class NoIndex final : public Strategy {
 public:
  explicit NoIndex(kavids_handle& stream);

  bool start() override;
  std::optional<Chunk> next() override;
  std::optional<Key> find(kpix_time target) override;
  void land(const Key& key) override;
  kpix_time duration() const override;

  // Of the chunk that next() gave last.
  bool is_key_frame() const { return key_frame_; }
  kpix_time chunk_start() const { return start_; }
  kpix_time chunk_end() const { return end_; }

 private:
  bool starts_picture(const Chunk& chunk);

  KeyCache cache_;
  kpix_time start_ = 0, end_ = 0, reached_ = 0;
  bool key_frame_ = false;
};

// A full strategy reads every chunk through the index, for which it opens a second file. The others use the
// index to seek, and scan from there.
enum class IndexUse { kFull, kSeekOnly };

// How the log speaks of one kind of index.
struct IndexNames {
  const char* tag(IndexUse use) const { return use == IndexUse::kFull ? full_tag : seek_only_tag; }

  const char* name;
  const char* full_tag;
  const char* seek_only_tag;
};
inline constexpr IndexNames kIdx1Names = {"idx1", "kavid_idx1", "kavid_idx1seekonly"};
inline constexpr IndexNames kOpenDmlNames = {"odml", "kavid_odml", "kavid_odmlseekonly"};

class Indexed : public Strategy {
 public:
  // Opens a new strategy, which is null when there was no memory for it. Null on failure.
  static Owner<Strategy> opened(Owner<Indexed> strategy, const IndexNames& names, IndexUse use);

 protected:
  Indexed(kavids_handle& stream, kavid_indx_kind full_kind, const IndexNames& names, IndexUse use)
      : Strategy(stream, use == IndexUse::kFull ? full_kind : KAVID_INDX_SEEK_ONLY, names.tag(use)),
        full_(use == IndexUse::kFull),
        index_file_(full_ ? second_file_ : file_) {}

  virtual bool open() = 0;

  const bool full_;
  FileReader second_file_;
  FileReader& index_file_;
};

// Null when the index does not serve the stream.
using MakeStrategy = Owner<Strategy>(kavids_handle& stream, IndexUse use);
MakeStrategy make_idx1, make_opendml;

inline constexpr int kIndexFileMode = KCMN_FAL_STREAM | KCMN_FAL_INDEX;
inline constexpr int kIdx1EntrySize = 16;

// Whether `index` is what an "idx1" chunk holds.
bool is_idx1(FileReader& file, Extent index);
// Writers count offsets from the first movi list's type, or from the start of the file.
bool has_absolute_offsets(FileReader& file, Extent index, const kavid_movi& movi);
// Whether the "indx" chunk at `position` is a super index whose first standard index lies in the file. With
// `check_target`, that must also look like one.
bool is_super_index(FileReader& file, int64_t position, bool check_target);

}  // namespace kpix::avi
