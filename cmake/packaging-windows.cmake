# RAVO for Windows users who do not build it: ravo.exe with its icon and version, and the
# two downloads made from the folder that runs as it is (build-windows/ravo/, laid out by
# scripts/build-windows): an installer, ravo-<version>-setup.exe, and the same folder
# as ravo-<version>-windows.zip. Both are made by `cpack` in the build folder.

enable_language(RC)

# The icon in the sizes Explorer and the taskbar ask for, made from the same PNGs as on
# Linux by packaging/render-icons.
set(ravo_ico ${PROJECT_SOURCE_DIR}/packaging/windows/ravo.ico)

# A version resource holds four 16-bit numbers; 0.1.0723 is 0,1,723,0 (windres would read
# the leading zero of 0723 as octal).
math(EXPR ravo_version_patch "${PROJECT_VERSION_PATCH}" OUTPUT_FORMAT DECIMAL)
set(ravo_rc_version "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${ravo_version_patch},0")
set(ravo_rc ${PROJECT_BINARY_DIR}/packaging/ravo.rc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/ravo.rc.in ${ravo_rc} @ONLY)
set_source_files_properties(${ravo_rc} PROPERTIES OBJECT_DEPENDS ${ravo_ico})
target_sources(ravo PRIVATE ${ravo_rc})

# Beside the program, in licences/: what each file is and under which licence, with the
# texts that the licences ask to come along (RAVO's own, Qt's LGPL with the GPL, and the
# compiler's).
set(ravo_licences ${PROJECT_BINARY_DIR}/packaging/licences)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/licences.txt
               ${ravo_licences}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${ravo_licences}/RAVO.txt COPYONLY)
# Debian's copies of the texts; a build on Windows itself makes no downloads and goes without.
foreach(licence LGPL-3 GPL-3)
  if(EXISTS /usr/share/common-licenses/${licence})
    configure_file(/usr/share/common-licenses/${licence} ${ravo_licences}/${licence}.txt COPYONLY)
  endif()
endforeach()
# The C compiler in gcc\ (scripts/build-windows puts it there): its licence texts, with
# an ending that Windows opens.
set(RAVO_BUNDLED_GCC "" CACHE PATH "the C compiler for Windows that the downloads carry")
if(RAVO_BUNDLED_GCC)
  file(GLOB ravo_gcc_licences ${RAVO_BUNDLED_GCC}/licences/*)
  foreach(licence IN LISTS ravo_gcc_licences)
    get_filename_component(name ${licence} NAME)
    string(REGEX REPLACE "\\.txt$" "" name ${name})
    configure_file(${licence} ${ravo_licences}/${name}.txt COPYONLY)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME ravo)
set(CPACK_PACKAGE_VENDOR "RAVO developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "small desktop editor for writing and trying out one C program at a time")
# The folder under Program Files, the Start-menu entry and the name in Add/Remove Programs.
set(CPACK_PACKAGE_INSTALL_DIRECTORY RAVO)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY RAVO)
set(CPACK_NSIS_DISPLAY_NAME RAVO)
set(CPACK_NSIS_PACKAGE_NAME RAVO)
# What is shipped is the laid-out folder itself, not a second install of the targets:
# whatever runs from build-windows/ravo/ is what the user gets.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES ${PROJECT_BINARY_DIR}/ravo . ${ravo_licences} licences)
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MUI_ICON ${ravo_ico})
set(CPACK_NSIS_MUI_UNIICON ${ravo_ico})
# cpack finds the installer's script here before its own: one that installs for the
# current user when the user is no administrator (see the script).
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
# The two downloads differ in their name's ending, which cpack sets per generator.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/cpack-names.cmake)
include(CPack)
