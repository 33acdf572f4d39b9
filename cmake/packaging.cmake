# Installing RAVO as a desktop program: the executable, its menu entry and its icon, and
# a Debian package of the same files (cpack -G DEB).
include(GNUInstallDirs)

set(ravo_icon_sizes 16 32 48 64 128 256)

# The window shows the same icon in the sizes that window managers draw window icons at:
# title bars, task bars and window switchers. The larger views of menus and docks take
# the installed icons below. Each size the window carries is decoded at every start,
# and 128 and 256 would cost more than all the others together. PNGs rather than the
# SVG, so that the window needs no SVG support from Qt at run time.
function(ravo_add_window_icon target)
  set(pngs "")
  foreach(size 16 32 48 64)
    list(APPEND pngs ${PROJECT_SOURCE_DIR}/packaging/icons/ravo-${size}.png)
  endforeach()
  qt_add_resources(${target} ${target}_icons PREFIX /icons
                   BASE ${PROJECT_SOURCE_DIR}/packaging/icons FILES ${pngs})
endfunction()
ravo_add_window_icon(ravo)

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
