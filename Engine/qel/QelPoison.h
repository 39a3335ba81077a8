#pragma once
// Marks released script memory for AddressSanitizer, so a stale access through
// an old address is reported; no-ops in other builds.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_QEL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VX_QEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VX_QEL_POISON(p, n) ((void)(p), (void)(n))
#define VX_QEL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
