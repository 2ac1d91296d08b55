# QUENLOW_SANITIZE instruments every target of the build folder: "address" (AddressSanitizer with
# UndefinedBehaviorSanitizer; undefined behaviour fails the run) or "thread" (ThreadSanitizer).
# scripts/test-sanitizers builds both, each in a folder of its own.
set(QUENLOW_SANITIZE "" CACHE STRING "Sanitizers to build with: address (with undefined) or thread")
set_property(CACHE QUENLOW_SANITIZE PROPERTY STRINGS "" address thread)

if(QUENLOW_SANITIZE STREQUAL "address")
  set(quenlow_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(QUENLOW_SANITIZE STREQUAL "thread")
  set(quenlow_sanitize_flags -fsanitize=thread)
elseif(QUENLOW_SANITIZE)
  message(FATAL_ERROR "QUENLOW_SANITIZE is address, thread or empty, not ${QUENLOW_SANITIZE}")
endif()

if(QUENLOW_SANITIZE)
  add_compile_options(${quenlow_sanitize_flags} -fno-omit-frame-pointer)
  # GCC warns of uninitialised reads inside libstdc++ (std::function in <regex>) that only its
  # sanitizer instrumentation makes up; its manual names this false positive.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(${quenlow_sanitize_flags})
endif()
