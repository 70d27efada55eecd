# Debian's hardening for every program of ours: stack protection, checked libc calls where the
# size is known, and a read-only relocation table bound at start.
option(VORK_HARDENING "Build with stack protection, _FORTIFY_SOURCE and full RELRO" ON)
if(VORK_HARDENING)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
                      "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
