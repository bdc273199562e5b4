# Project-wide warning and sanitizer flags, applied to our own targets only.
add_library(tilehaven_flags INTERFACE)
target_compile_options(tilehaven_flags INTERFACE -Wall -Wextra)
# g++ 12 at -O3 (the release preset) reports -Wrestrict in libstdc++'s own string
# concatenation (GCC bug 105329), so every `text + "..."` would fail the release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tilehaven_flags INTERFACE -Wno-restrict)
endif()
if(TILEHAVEN_WERROR)
  target_compile_options(tilehaven_flags INTERFACE -Werror)
endif()
if(TILEHAVEN_SANITIZE)
  target_compile_options(tilehaven_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tilehaven_flags INTERFACE -fsanitize=address,undefined)
endif()
