# The Windows test programs, run under Wine by scripts/test-windows on the offscreen
# platform; scripts/build-windows lays them out in build-windows/ravo-tests/ with the
# helper programs they start.
add_executable(child_helper windows/child_helper.cpp)
add_executable(gcc_adding_exe windows/gcc_adding_exe.cpp)
foreach(helper child_helper gcc_adding_exe)
  target_link_options(${helper} PRIVATE -static)
endforeach()

function(ravo_windows_test name)
  add_executable(${name} windows/${name}.cpp)
  target_link_libraries(${name} PRIVATE ravo_core Qt6::Test)
  add_dependencies(${name} child_helper gcc_adding_exe)
endfunction()
ravo_windows_test(test_windows_process)
