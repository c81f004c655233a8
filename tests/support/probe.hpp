// All that a test asks ffprobe about one file, from a single run, since starting it is what takes the time.
#pragma once

#include <map>
#include <span>
#include <sstream>

#include "front/kpix.h"
#include "tests/support/files.hpp"

namespace kpix::test {

class Probe {
 public:
  // A stream, a packet or the format. A tag is called "TAG:title"; what is not there is empty, or 0.
  struct Section : std::map<std::string, std::string> {
    std::string text(const std::string& key) const { return contains(key) ? at(key) : ""; }
    double number(const std::string& key) const { return std::atof(text(key).c_str()); }
  };

  // `entries` is what -show_entries takes, beyond the streams and the format, such as "packet=pts,flags".
  explicit Probe(const std::string& path, const std::string& entries = "") {
    const Data output = output_of("ffprobe -v quiet -show_entries stream:format" +
                                  (entries.empty() ? "" : ":" + entries) + " " + quoted(path));
    std::istringstream lines(std::string(output.begin(), output.end()));
    Section* section = &format;
    for (std::string line; std::getline(lines, line);) {
      if (line == "[PACKET]") section = &packets_.emplace_back();
      if (line == "[STREAM]") section = &streams_.emplace_back();
      if (line == "[FORMAT]") section = &format;
      if (const size_t at = line.find('='); at != line.npos)
        section->emplace(line.substr(0, at), line.substr(at + 1));
    }
  }

  // Of the type "video", "audio" or "subtitle". Covers, which ffprobe counts as video, are left out.
  std::vector<Section> streams(const std::string& type) const {
    std::vector<Section> found = streams_;
    std::erase_if(found, [&](const Section& stream) {
      return stream.text("codec_type") != type || stream.number("DISPOSITION:attached_pic") != 0;
    });
    return found;
  }

  // Needs "packet=stream_index,flags" among the entries.
  std::vector<Section> key_packets(const Section& stream) const {
    std::vector<Section> found = packets_;
    std::erase_if(found, [&](const Section& packet) {
      return packet.text("stream_index") != stream.text("index") || !packet.text("flags").starts_with('K');
    });
    return found;
  }

  // Two numbers of each stream of a type.
  using Pairs = std::vector<std::pair<int, int>>;
  Pairs sizes() const { return pairs("video", "width", "height"); }
  Pairs rates_and_channels() const { return pairs("audio", "sample_rate", "channels"); }

  Section format;

 private:
  Pairs pairs(const std::string& type, const std::string& first, const std::string& second) const {
    Pairs found;
    for (const Section& stream : streams(type))
      found.emplace_back(stream.number(first), stream.number(second));
    return found;
  }

  std::vector<Section> streams_, packets_;
};

// The same numbers from the details.
inline Probe::Pairs sizes(const kpix_details& details) {
  Probe::Pairs found;
  for (const auto& video : std::span(details.vid, details.video_count))
    found.emplace_back(video.width, video.height);
  return found;
}

inline Probe::Pairs rates_and_channels(const kpix_details& details) {
  Probe::Pairs found;
  for (const auto& audio : std::span(details.aud, details.audio_count))
    found.emplace_back(audio.sample_rate, audio.channels);
  return found;
}

}  // namespace kpix::test
