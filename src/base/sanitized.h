#pragma once

// MQDZ_ENGINE_SANITIZED: built with AddressSanitizer or ThreadSanitizer, which reserve terabytes
// of shadow address space up front and stop the world through ptrace for their leak check.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MQDZ_ENGINE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MQDZ_ENGINE_SANITIZED 1
#endif
