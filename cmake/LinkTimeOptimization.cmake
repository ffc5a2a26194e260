# Link-time optimization of the dravik program (ZEL_LTO).
#
# The library's objects (every folder's object library, the script engine
# and the program's own sources) are compiled once, as fat LTO objects: each
# holds its machine code and the compiler's intermediate form. The program
# links the intermediate form and is optimized across all its libraries;
# every other executable (the tests, the fuzz replays, the benchmarks) links
# the machine code with -fno-lto, so its link costs what it did without LTO
# and nothing is compiled twice. The tests' own sources stay plain objects.
#
# Included from the top-level list after the compile flags are chosen and
# before any target is made: the link option below applies to every
# executable made after it.

# The 32-bit build, whose output is compared with the 64-bit program's,
# keeps the plain layout unless asked.
set(_zel_lto_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT ZEL_SANITIZE AND NOT ZEL_FUZZ)
  set(_zel_lto_default ON)
endif()
option(ZEL_LTO "Link the dravik program with link-time optimization (default: on for 64-bit Release builds with GCC)"
       ${_zel_lto_default})
# Parallel code generation at the program's link: "auto" takes the make
# jobserver when there is one, else one job per processor.
set(ZEL_LTO_JOBS "auto" CACHE STRING "Parallel jobs of the link-time optimizer (a number, or auto)")

set(ZEL_LTO_ACTIVE OFF)
if(ZEL_LTO)
  if(ZEL_SANITIZE OR ZEL_FUZZ)
    message(STATUS "ZEL_LTO: off with the sanitizer and fuzz builds")
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
    message(STATUS "ZEL_LTO: off, the fat-object layout needs GCC")
  else()
    include(CheckIPOSupported)
    check_ipo_supported(RESULT _zel_ipo_ok OUTPUT _zel_ipo_output LANGUAGES C CXX)
    if(NOT _zel_ipo_ok)
      message(STATUS "ZEL_LTO: off, the toolchain cannot link LTO objects: ${_zel_ipo_output}")
    else()
      set(ZEL_LTO_ACTIVE ON)
    endif()
  endif()
endif()

if(ZEL_LTO_ACTIVE)
  message(STATUS "ZEL_LTO: dravik is linked with link-time optimization (-flto=${ZEL_LTO_JOBS})")
  # The archives' symbol index must list what each member's machine code
  # defines, since that is what the -fno-lto links take. ar and ranlib read
  # fat objects through the compiler's plugin by default and index the
  # intermediate form's symbols instead, which include weak copies of
  # library templates that the machine code never emits (std::string's
  # _M_create): a link without the plugin that meets such an archive twice
  # on its command line pulls a member a second time for such a symbol and
  # fails on duplicate definitions. Naming the object format keeps the
  # plugin out. The program's link reads the fat members through the plugin
  # whatever made the index.
  set(_zel_probe "${CMAKE_BINARY_DIR}/CMakeFiles/zel_lto_format_probe")
  file(WRITE "${_zel_probe}.c" "int zel_lto_format_probe;\n")
  execute_process(COMMAND "${CMAKE_C_COMPILER}" -c "${_zel_probe}.c" -o "${_zel_probe}.o"
                  RESULT_VARIABLE _zel_rc OUTPUT_QUIET ERROR_QUIET)
  if(_zel_rc EQUAL 0)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -f "${_zel_probe}.o" OUTPUT_VARIABLE _zel_dump ERROR_QUIET)
  endif()
  if(NOT _zel_dump MATCHES "file format ([^ \t\r\n]+)")
    message(FATAL_ERROR "ZEL_LTO: the object format of ${CMAKE_C_COMPILER} is unknown (set ZEL_LTO=OFF)")
  endif()
  set(_zel_format "${CMAKE_MATCH_1}")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> --target=${_zel_format} qc <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> --target=${_zel_format} q <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_AR> --target=${_zel_format} s <TARGET>")
  endforeach()
  # The program's link optimizes; every other link takes the machine code.
  add_link_options("$<IF:$<BOOL:$<TARGET_PROPERTY:ZEL_LTO_PROGRAM>>,-flto=${ZEL_LTO_JOBS},-fno-lto>")
  # GCC 12 warns at that link of string copies past their short buffer in
  # libstdc++'s inlined string code (a moved short key, a shrinking resize):
  # paths that whole-program inlining exposes but cannot bound, which never
  # run. The same code compiles without them file by file.
  add_link_options("$<$<BOOL:$<TARGET_PROPERTY:ZEL_LTO_PROGRAM>>:-Wno-stringop-overflow;-Wno-stringop-overread>")
endif()

# zel_lto_objects(<target>...): the target's objects carry the intermediate
# form beside their machine code.
function(zel_lto_objects)
  if(ZEL_LTO_ACTIVE)
    foreach(t IN LISTS ARGN)
      target_compile_options(${t} PRIVATE -flto -ffat-lto-objects)
    endforeach()
  endif()
endfunction()

# zel_lto_program(<target>): the executable is linked with link-time
# optimization over the LTO objects it links.
function(zel_lto_program target)
  if(ZEL_LTO_ACTIVE)
    zel_lto_objects(${target})
    set_target_properties(${target} PROPERTIES ZEL_LTO_PROGRAM ON)
  endif()
endfunction()
