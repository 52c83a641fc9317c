# The compiler and linker hardening Debian builds its packages with: checked
# string and memory functions, stack protector, format checks, a
# position-independent executable, and relocations resolved at start and then
# made read-only.

option(PARVENOR_FORTIFY "Build with -D_FORTIFY_SOURCE=2 (turned off for the sanitizer and fuzz builds)" ON)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(PARVENOR_FORTIFY)
    # Fortification needs the optimiser, which a Debug build goes without.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

# No run path, in the build folder or installed: every library comes from the
# system. Qt's project set-up asks for $ORIGIN and $ORIGIN/../lib when
# installed, and the build folder's binaries got a run path of empty entries,
# which the loader takes as the current folder: each start looked for every
# library there first, so a library of that name in the folder a command ran
# in would have been loaded.
set(CMAKE_SKIP_RPATH ON)
