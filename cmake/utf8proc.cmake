# utf8proc's table of character widths, for the output view's cells (ravo_utf8proc).
# On Debian the system's libutf8proc-dev; for the cross build the library made from
# Debian's utf8proc source, which scripts/build-windows fetches and names in
# RAVO_UTF8PROC_SOURCE.
set(RAVO_UTF8PROC_SOURCE "" CACHE PATH "utf8proc's source, built into the program (the Windows build)")
if(RAVO_UTF8PROC_SOURCE)
  enable_language(C)
  add_library(ravo_utf8proc STATIC ${RAVO_UTF8PROC_SOURCE}/utf8proc.c)
  target_include_directories(ravo_utf8proc PUBLIC ${RAVO_UTF8PROC_SOURCE})
  target_compile_definitions(ravo_utf8proc PUBLIC UTF8PROC_STATIC)
else()
  find_path(RAVO_UTF8PROC_INCLUDE utf8proc.h REQUIRED)
  find_library(RAVO_UTF8PROC_LIBRARY utf8proc REQUIRED)
  add_library(ravo_utf8proc INTERFACE)
  target_include_directories(ravo_utf8proc INTERFACE ${RAVO_UTF8PROC_INCLUDE})
  target_link_libraries(ravo_utf8proc INTERFACE ${RAVO_UTF8PROC_LIBRARY})
endif()
