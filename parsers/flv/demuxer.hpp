// The handles of the FLV demuxer, and its stages.
#pragma once

#include <optional>

#include "common/handle.hpp"
#include "parsers/flv/tags.hpp"
#include "platform/log.hpp"

namespace kpix::flv {

inline constexpr char kLogTag[] = "kflvd";
inline constexpr char kHeaderLogTag[] = "kflvd_sh";

struct KeyFrame {
  kpix_time time;
  int64_t position;
};

void free_config(kflvd_slot& slot);
[[nodiscard]] bool set_config(kflvd_slot& slot, Bytes config);

}  // namespace kpix::flv

struct kflvd_handle : kpix::Handle<kpix::fourcc_be("FLVF")> {
  ~kflvd_handle() {
    for (kflvd_slot& slot : slots) kpix::flv::free_config(slot);
    kflvd_metadata_deinit(&metadata);
  }

  kcmn_fal_ops ops = {};
  kflvd_slot slots[KFLVD_MAX_STREAMS] = {};
  int64_t first_tag = 0;
  int64_t data_start = 0;  // behind the metadata
  int64_t file_size = 0;
  kflvd_metadata metadata = {};
  kflvd_info info = {};
};

struct kflvds_handle : kpix::Handle<kpix::fourcc_be("FLVS")> {
  ~kflvds_handle() { kpix::flv::free_config(slot); }

  bool is_video() const { return slot.type == KFLVD_TAG_VIDEO; }

  kflvd_slot slot = {};
  kcmn_fal_ops ops = {};
  kpix::FileReader file;  // stands at the current tag's data after a size query, else at a tag
  kpix::Array<kpix::flv::KeyFrame> index;
  kflvd_tag current = {};
  bool pending = true;  // the next read must fetch a tag
};

namespace kpix::flv {

// As kflvd_metadata_init() and kflvd_sh_init(); the latter may also give KFLVD_ERR_MEMORY.
int read_metadata(FileReader& file, int64_t first_tag, kflvd_metadata& metadata, int64_t& data_start);
int set_up_slot(FileReader& file, const kflvd_handle& container, int index, kflvd_slot& slot);

// An AMF0 string. Nothing, with the reason in the log, when it is cut short or longer than `longest`.
std::optional<Bytes> read_string(ByteReader& data, int longest);

// Rounded, as few decimal fractions have an exact double.
inline kpix_time time_of_seconds(double seconds) {
  return whole_part<kpix_time>(seconds * KPIX_TIME_PER_SECOND + 0.5);
}

// Appends the parameter sets of an AVC decoder configuration record to `units`, behind start codes, and gives
// the slot their NAL length size and picture size. 0, KFLVD_ERR_FAIL or KFLVD_ERR_MEMORY.
int sh_video_avc_dec_cfg(kflvd_slot& slot, ByteReader record, Array<uint8_t>& units);

// Walks from `start`, which lies before the target unless the data begins there, to the frame that `mode`
// asks for.
std::optional<kflvd_tag> crawl_to_time(kflvds_handle& stream, kflvd_tag start, kpix_time target, int mode);
// The key frame after or before `start`.
std::optional<kflvd_tag> crawl_to_key_frame(kflvds_handle& stream, const kflvd_tag& start, bool forward);

}  // namespace kpix::flv
