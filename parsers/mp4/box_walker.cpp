#include "parsers/mp4/box_walker.hpp"

namespace kpix::mp4 {
namespace {

FileReader& reader_of(void* file) { return *static_cast<FileReader*>(file); }

// Lets a caller's handler share the walk's buffered reader.
constexpr kcmn_fal_ops kReaderOps = {
    .read =
        [](void* file, void* to, int count) {
          return count > 0 ? static_cast<int>(reader_of(file).read_up_to(to, static_cast<size_t>(count))) : 0;
        },
    .getpos =
        [](void* file, int64_t* position) {
          *position = reader_of(file).position();
          return 0;
        },
    .setpos =
        [](void* file, const int64_t* position) {
          if (*position < 0) return -1;
          reader_of(file).seek(*position);
          return 0;
        },
    .skip =
        [](void* file, const int64_t* delta) {
          if (*delta < 1) return -1;
          reader_of(file).skip(static_cast<uint64_t>(*delta));
          return 0;
        },
    .getsize =
        [](void* file, int64_t* size) {
          *size = reader_of(file).size();
          return 0;
        },
};

}  // namespace

bool read_box_header(FileReader& file, int64_t limit, Box& box) {
  box = {.start = file.position()};
  box.size = file.be32();
  box.type = file.le32();
  if (box.size == 0) {
    box.size = limit - box.start;
  } else if (box.size == 1) {
    box.size = saturate<int64_t>(file.be64());
  }
  box.hdr_size = file.position() - box.start;
  box.end = saturating_add(box.start, box.size);
  return file.ok();
}

bool BoxWalker::go_to(int64_t position) {
  file_.seek(position);
  return true;
}

bool BoxWalker::step() {
  while (depth_ > 0 && levels_[depth_].end <= file_.position()) --depth_;
  const Level parent = levels_[depth_];
  if (parent.end - file_.position() < kBoxHeaderSize) return go_to(parent.end);

  Box box;
  if (!read_box_header(file_, std::min(parent.end, file_.size()), box)) return false;
  if (box.end > file_.size() && parent.container_end > 0) {
    cut_type_ = box.type;
    return go_to(parent.container_end);
  }
  box.end = std::min(box.end, parent.end);
  box.size = box.end - box.start;
  return dispatch(box, parent);
}

bool BoxWalker::dispatch(Box& box, Level parent) {
  const auto row = std::partition_point(grammar_.rows.begin(), grammar_.rows.end(),
                                        [&](const kmp4fd_handler& each) { return each.type < box.type; });
  const bool known = row != grammar_.rows.end() && row->type == box.type;
  const bool extended = known && box.type == fourcc_le("uuid");
  const bool full = known && row->full;
  box.hdr_size += (extended ? int{sizeof box.ext_type} : 0) + (full ? kVersionAndFlagsSize : 0);
  box.payload = box.size - box.hdr_size;
  if (box.payload < 0) return depth_ > 0 && go_to(parent.end);
  if (!known) return ++unknown_boxes_ <= kMaxUnknownBoxes && go_to(box.end);

  if (extended) file_.read(box.ext_type, sizeof box.ext_type);
  if (full) {
    box.version = file_.u8();
    box.flags = file_.be24();
  }
  if (!file_.ok() || (row->handler && row->handler(&kReaderOps, &file_, &box, context_) != 0)) return false;
  if (file_.position() >= box.end) return true;
  if (row->leaf || depth_ + 1 == kMaxDepth) return go_to(box.end);

  const bool container = std::ranges::find(grammar_.containers, box.type) != grammar_.containers.end();
  levels_[++depth_] = {.end = box.end, .container_end = container ? box.end : parent.container_end};
  return true;
}

}  // namespace kpix::mp4

int kmp4fd_search_fcc(const uint32_t* list, int count, uint32_t type) {
  for (int i = 0; i < count; ++i) {
    if (list[i] == type) return i;
  }
  return -1;
}
