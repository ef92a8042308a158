#pragma once
// What the sanitizer a test build runs under changes for its tests.

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// How many times longer a whole program may take on the real clock in this
// build before a test counts it as stuck: the sanitizers slow every frame.
constexpr int kSanitizerSlowdown = kUnderThreadSanitizer ? 5 : kUnderAddressSanitizer ? 2 : 1;

}  // namespace testsupport
