// Whether this build runs under AddressSanitizer, whose quarantine of freed
// blocks reads as growth to a memory bound: gcc says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SD_UNDER_ASAN 1
#endif
#endif
