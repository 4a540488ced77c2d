#pragma once

// MQDZ_TEST_ASAN is 1 in a test program built with AddressSanitizer (clang or gcc), whose engines
// are built that way too.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQDZ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(MQDZ_TEST_ASAN)
#define MQDZ_TEST_ASAN 1
#endif
