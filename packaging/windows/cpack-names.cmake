# Read by cpack once for each generator: ravo-<version>-setup.exe and
# ravo-<version>-windows.zip, the zip holding one folder of the same name.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "ravo-${CPACK_PACKAGE_VERSION}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "ravo-${CPACK_PACKAGE_VERSION}-windows")
endif()
