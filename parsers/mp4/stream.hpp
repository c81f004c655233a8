// What the front end asks of a stream beyond the public operations.
#pragma once

#include "parsers/mp4/kmp4fd.h"

namespace kpix::mp4 {

// Moves to the first key frame after the one that the last successful seek or step landed on. It needs no
// index and no duration, which fragmented files often lack. False when there is none.
[[nodiscard]] bool step_to_next_key_frame(kmp4fds_handle* stream, kpix_time& landed);

// As kmp4fds_get_frm, but of an H.264 sample only the NAL units in front of its first slice (Reach).
int get_frm_before_first_slice(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length);

}  // namespace kpix::mp4
