# Installing RAVO as a desktop program: the executable, its menu entry and its icon, and
# a Debian package of the same files (cpack -G DEB).
include(GNUInstallDirs)

set(ravo_icon_sizes 16 32 48 64 128 256)
set(ravo_icon_pngs "")
foreach(size IN LISTS ravo_icon_sizes)
  list(APPEND ravo_icon_pngs packaging/icons/ravo-${size}.png)
endforeach()

# The window shows the same icon. PNGs rather than the SVG, so that the window needs no
# SVG support from Qt at run time.
qt_add_resources(ravo ravo_icons PREFIX /icons BASE packaging/icons FILES ${ravo_icon_pngs})

install(TARGETS ravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/ravo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(ravo_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES packaging/ravo.svg DESTINATION ${ravo_icon_dir}/scalable/apps)
foreach(size IN LISTS ravo_icon_sizes)
  install(FILES packaging/icons/ravo-${size}.png
          DESTINATION ${ravo_icon_dir}/${size}x${size}/apps RENAME ravo.png)
endforeach()

set(CPACK_PACKAGE_NAME ravo)
set(CPACK_PACKAGE_CONTACT "RAVO developers <ravo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "small desktop editor for writing and trying out one C program at a time")
set(CPACK_PACKAGE_DESCRIPTION
    "One window, one text area: F5 compiles the text with gcc, runs it and shows what it printed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries come from the binary itself; F5 needs a C compiler and the C library's
# headers, which gcc only recommends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gcc, libc6-dev | libc-dev")
include(CPack)
