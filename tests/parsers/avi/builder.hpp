// AVI files by hand: four seconds of video at 10 frames a second, and of sound at 100 bytes a second.
#pragma once

#include "tests/support/files.hpp"

namespace kpix::test {

// Builds whole AVI files in memory, with the kind of index that Layout picks. chunk() is the base:
// its size field leaves out the zero byte that pads odd data, and list() and riff() nest on it.
// Builder writes the media in movi(), which also collects the index rows as it goes. OpenDML
// indexes hold file positions, so build() measures the header first, runs movi() next and makes
// the final header last.
inline Data chunk(std::string_view id, const Data& data) {
  return text(id) + le(4, data.size()) + data + Data(data.size() % 2);
}

inline Data list(std::string_view type, const Data& data) { return chunk("LIST", text(type) + data); }

inline constexpr int kFrames = 40, kKeyInterval = 8, kEmptyFrame = 3, kFramesPerPart = 20;

// An MPEG-4 picture header, an odd number of bytes for some, and the frame's number last.
inline Data video_frame(int n) {
  if (n == kEmptyFrame) return {};
  // The top two bits after the start code give the picture type, 0 for a key picture and 1 for a
  // predicted one. Frame 1 is 7 bytes long and frame 2 is 8.
  return hex(n % kKeyInterval ? "00 00 01 B6 40" : "00 00 01 B6 00") + Data(n % 3) + le(1, n);
}

inline Data audio_frame(int n) { return Data(10, static_cast<uint8_t>(n)); }

struct Layout {
  // The first two differ in where "idx1" offsets count from: the "movi" type or the start of the
  // file.
  enum Index { kRelative, kAbsolute, kOpenDml, kNone };

  const char* name;
  Index index = kRelative;
  bool rec_lists = false;
  bool junk = false;  // behind the main header's fields, and before and behind "idx1"
  bool drm = false;
};

inline Data stream_header(std::string_view type, int rate, int length, int sample_size) {
  return chunk("strh", text(type) + Data(16) + le(4, 1) + le(4, rate) + le(4, 0) + le(4, length) + Data(8) +
                           le(4, sample_size) + Data(8));
}

inline Data video_stream(const Data& more = {}, std::string_view fourcc = "DX50",
                         const Data& config = text("cfg!")) {
  const Data bitmap = le(4, 40) + le(4, 32) + le(4, 16) + le(4, 0x180001) + text(fourcc) + Data(20);
  // A sample size of 0 means one frame a chunk; the sound has 1, so its length of 400 counts
  // bytes.
  return list("strl", stream_header("vids", 10, kFrames, 0) + chunk("strf", bitmap + config) + more);
}

inline Data audio_stream(const Data& more = {}) {
  const Data wave = le(2, 1) + le(2, 1) + le(4, 100) + le(4, 100) + le(2, 1) + le(2, 0);
  return list("strl", stream_header("auds", 100, 10 * kFrames, 1) + chunk("strf", wave) + more);
}

inline Data main_header(int frames, const Data& tail = {}) {
  return chunk("avih", le(4, 100000) + Data(12) + le(4, frames) + le(4, 0) + le(4, 2) + Data(28) + tail);
}

inline Data riff(const Data& data) { return chunk("RIFF", text("AVI ") + data); }

class Builder {
 public:
  explicit Builder(const Layout& layout) : layout_(layout), opendml_(layout.index == Layout::kOpenDml) {}

  Data build() {
    constexpr size_t kListHeader = 12;
    // Room for two entries of 16 bytes, one a part, so that the header measured here is as long as
    // the final one.
    for (Data& entries : super_entries_) entries = Data(32);
    const size_t movi_start = riff(header()).size() + kListHeader;
    for (Data& entries : super_entries_) entries.clear();
    const Data first = movi(movi_start, 0, opendml_ ? kFramesPerPart : kFrames);
    if (opendml_) {
      // The last header covers both the new RIFF and its "movi" list, less the 12 bytes by which
      // movi_start lies inside the first list.
      const Data second = movi(movi_start + first.size() + kListHeader, kFramesPerPart, kFrames);
      return riff(header() + first) + chunk("RIFF", text("AVIX") + second);
    }
    if (layout_.index == Layout::kNone) return riff(header() + first);
    // Read as entries, the last chunk would add a key frame.
    const Data before = chunk("JUNK", Data(5)),
               behind = chunk("JUNK", Data(8) + text("00dc") + Data(12, 0x10));
    // movi() has filled idx1_ by now. With its 8-byte header, the chunk behind spans exactly two
    // rows of 16 bytes.
    const Data index = chunk("idx1", idx1_);
    return riff(header() + first + (layout_.junk ? before + index + behind : index));
  }

 private:
  Data super_index(int stream) const {
    if (!opendml_) return {};
    return chunk("indx", le(4, 4) + le(4, 2) + Data(16) + super_entries_[stream]);
  }

  Data header() const {
    const Data drm = layout_.drm ? chunk("strd", Data(8) + text("keys")) : Data();
    return list("hdrl",
                main_header(opendml_ ? kFramesPerPart : kFrames, layout_.junk ? text("strh....") : Data()) +
                    video_stream(drm + super_index(0)) + audio_stream(super_index(1)));
  }

  // The sound comes first.
  Data movi(size_t start, int first, int last) {
    Data data, entries[2];
    for (int n = first; n < last; ++n) {
      const size_t group_start = data.size() + (layout_.rec_lists ? 12 : 0);
      const bool key = n % kKeyInterval == 0;
      Data group;
      const auto add = [&](std::string_view id, const Data& payload, bool flag, Data* standard) {
        const size_t at = group_start + group.size();
        // The first chunk has the relative offset 4, as the count starts at the "movi" type. The
        // second lies 18 bytes on, at 22.
        idx1_ = idx1_ + text(id) + le(4, flag ? 0x10 : 0) +
                le(4, at + (layout_.index == Layout::kAbsolute ? start : 4)) + le(4, payload.size());
        // OpenDML entries point past the chunk header, and their top bit marks what is not a key
        // frame. The "00dd" chunks get no entry.
        if (standard) *standard = *standard + le(4, at + 8) + le(4, payload.size() | (flag ? 0 : 0x80000000));
        group = group + chunk(id, payload);
      };
      add("01wb", audio_frame(n), true, &entries[1]);
      if (layout_.drm) add("00dd", Data(10, static_cast<uint8_t>(n)), false, nullptr);
      add("00dc", video_frame(n), key, &entries[0]);
      data = data + (layout_.rec_lists ? list("rec ", group) : group);
    }
    for (int stream = 0; opendml_ && stream < 2; ++stream) {
      // The entries count from this base, the position just behind "movi".
      const Data index = chunk(stream ? "ix01" : "ix00", hex("02 00 00 01") + le(4, last - first) + Data(4) +
                                                             le(8, start) + Data(4) + entries[stream]);
      // The sound's durations are in chunks, where they should be in samples.
      super_entries_[stream] =
          super_entries_[stream] + le(8, start + data.size()) + le(4, index.size()) + le(4, last - first);
      data = data + index;
    }
    return list("movi", data);
  }

  Layout layout_;
  bool opendml_;
  Data idx1_, super_entries_[2];
};

// A fresh Builder for each file, since idx1_ keeps growing across calls of movi().
inline Data build(const Layout& layout) { return Builder(layout).build(); }

}  // namespace kpix::test
