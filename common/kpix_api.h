// Linkage of the exported functions.
#ifndef KPIX_API_H_
#define KPIX_API_H_

#include <stddef.h>
#include <stdint.h>

// Keeps a symbol visible outside the shared library even when the build hides symbols by default.
#define KPIX_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define KPIX_BEGIN_DECLS extern "C" {
#define KPIX_END_DECLS }
#else
#define KPIX_BEGIN_DECLS
#define KPIX_END_DECLS
#endif

#endif
