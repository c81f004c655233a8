// One small file of each format, and a whole session on it.
#pragma once

#include "front/kpix.h"
#include "tests/support/picture.hpp"

namespace kpix::test {

// Generated files, the committed streams of codecs that have no encoder here, and real files of the audio
// formats that have none.
std::vector<std::string> sample_paths();

struct Session {
  int opened = KPIX_ERR_FAIL;
  bool has_video = false;
  int extracted[2] = {KPIX_ERR_STATE, KPIX_ERR_STATE};
  Data pictures[2];  // where the extract succeeded

  bool operator==(const Session&) const = default;
};

// Opens the file, makes thumbnails of its start and of its middle, and closes it.
Session run_session(MemoryFile& file);

}  // namespace kpix::test
