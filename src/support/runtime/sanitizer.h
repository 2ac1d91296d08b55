// Which sanitizer instruments this build, as 0 or 1 for the preprocessor: GCC says so with
// __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUENLOW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENLOW_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUENLOW_ADDRESS_SANITIZER
#define QUENLOW_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define QUENLOW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENLOW_THREAD_SANITIZER 1
#endif
#endif
#ifndef QUENLOW_THREAD_SANITIZER
#define QUENLOW_THREAD_SANITIZER 0
#endif
