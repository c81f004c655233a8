// The log: Android's on a device, with every line; elsewhere standard error, with the lines from the
// priority KPIX_LOG_LOWEST up, which the build chooses.
#pragma once

namespace kpix {

// The values are Android's log priorities.
enum class Log { kDebug = 3, kInfo = 4, kWarning = 5, kError = 6 };

[[gnu::cold, gnu::format(printf, 3, 4)]] void log_line(Log priority, const char* tag, const char* format,
                                                       ...);

}  // namespace kpix
