# VORK_SANITIZE=address builds every program and test with AddressSanitizer and
# UndefinedBehaviorSanitizer; VORK_SANITIZE=thread with ThreadSanitizer (scripts/test --sanitize).
# Undefined behaviour stops the program, so that a test sees it fail.
set(VORK_SANITIZE "" CACHE STRING "Sanitizers to build with: address (with undefined) or thread")
set_property(CACHE VORK_SANITIZE PROPERTY STRINGS "" address thread)
if(VORK_SANITIZE STREQUAL "address")
  set(vork_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(VORK_SANITIZE STREQUAL "thread")
  set(vork_sanitizer_flags -fsanitize=thread)
elseif(NOT VORK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VORK_SANITIZE must be address or thread, not '${VORK_SANITIZE}'")
endif()
if(vork_sanitizer_flags)
  add_compile_options(${vork_sanitizer_flags} -fno-omit-frame-pointer)
  add_link_options(${vork_sanitizer_flags})
  # _FORTIFY_SOURCE's checked calls hide the accesses the sanitizers would report.
  set(VORK_HARDENING OFF CACHE BOOL "" FORCE)
endif()
