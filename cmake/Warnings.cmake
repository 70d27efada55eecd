# One warning set for every target of ours; system headers stay quiet.
add_library(vork_warnings INTERFACE)
target_compile_options(vork_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wformat=2
  # Designated initialisers leave defaulted members out on purpose.
  -Wno-missing-field-initializers)
if(VORK_WERROR)
  target_compile_options(vork_warnings INTERFACE -Werror)
endif()
