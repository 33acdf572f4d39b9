# The window shows the same icon in the sizes that window managers draw window icons at:
# title bars, task bars and window switchers. The larger views of menus and docks take
# the installed icons. Each size the window carries is decoded at every start,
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
