# 32-bit Windows (x86), the console program's own platform.
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/common-mingw-w64.cmake)
