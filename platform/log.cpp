/*
 * Formats a message into a stack buffer, cutting what lies beyond 511 characters, and sends it to
 * the platform's log.
 */
#include "platform/log.hpp"

#include <cstdarg>
#include <cstdio>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace kpix {

void log_line(Log priority, const char* tag, const char* format, ...) {
#ifndef __ANDROID__
  if (static_cast<int>(priority) < KPIX_LOG_LOWEST) return;
#endif
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
#ifdef __ANDROID__
  __android_log_print(static_cast<int>(priority), tag, "%s", message);
#else
  // Priorities start at 3, so kWarning, 5, takes index 2, 'W'.
  const char letter = "DIWE"[static_cast<int>(priority) - static_cast<int>(Log::kDebug)];
  std::fprintf(stderr, "%c/%s: %s\n", letter, tag, message);
#endif
}

}  // namespace kpix
