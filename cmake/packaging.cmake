# Installing RAVO as a desktop program: the executable, its menu entry and its icon, its
# manual page, what software centres read, and a Debian package of the same files
# (cpack -G DEB) that lintian finds nothing to complain about.
include(GNUInstallDirs)

# The id that software centres know RAVO by, and the desktop entry's name; it must never
# change once released.
set(ravo_app_id io.github.ravo_editor.ravo)

set(ravo_icon_sizes 16 32 48 64 128 256)

install(TARGETS ravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${ravo_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${ravo_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(ravo_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES packaging/ravo.svg DESTINATION ${ravo_icon_dir}/scalable/apps)
foreach(size IN LISTS ravo_icon_sizes)
  install(FILES packaging/icons/ravo-${size}.png
          DESTINATION ${ravo_icon_dir}/${size}x${size}/apps RENAME ravo.png)
endforeach()

# Debian wants manual pages and changelogs compressed with gzip -9n: at the highest level,
# without a name or a time stamp in the header, so that each build makes the same bytes.
function(ravo_gzipped source name out_var)
  set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  set(${out_var} ${copy}.gz PARENT_SCOPE)
endfunction()
ravo_gzipped(packaging/ravo.1 ravo.1 ravo_manual)
# A package whose version has no Debian revision is native: its changelog is changelog.gz.
ravo_gzipped(packaging/changelog changelog ravo_changelog)
add_custom_target(ravo_gzipped_docs ALL DEPENDS ${ravo_manual} ${ravo_changelog})
install(FILES ${ravo_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ravo_changelog} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ravo)
set(CPACK_PACKAGE_CONTACT "RAVO developers <ravo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "small desktop editor for writing and trying out one C program at a time")
# Debian's lines are at most 80 characters wide; cpack indents each.
set(CPACK_PACKAGE_DESCRIPTION [[
One window with one large text area: press i to edit, Escape for the read-only
preview, and F5 to compile the text with gcc, run the program and see what it
printed, or gcc's messages, in a dialog. Alt+F5 opens a one-line prompt that
saves the text, quits, or runs a shell command.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Control files 0644, and directories 0755 whatever the umask (files get their modes
# from install() itself); cpack makes every entry owned by root.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_permissions.cmake)
# The libraries come from the binary itself; F5 needs a C compiler and the C library's
# headers, which gcc only recommends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gcc, libc6-dev | libc-dev")
# What lintian still notes about the package are infos, not warnings; one line each:
# lintian: hardening-no-bindnow: -z now would resolve all of Qt's symbols at every start.
# lintian: hardening-no-fortify-functions: built with CMake's flags, not dpkg-buildflags'.
# lintian: binary-has-unneeded-section .comment: cpack's strip keeps gcc's version note.
include(CPack)
