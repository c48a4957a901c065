add_project_test(capture_tests CaptureCoreTest.cpp CaptureWindowTest.cpp)

# Tests on a real X display: Xvfb started by the wrapper, skipped where it is missing.
function(add_xvfb_test name source)
  add_executable(${name}_test ${source})
  target_link_libraries(${name}_test PRIVATE testsupport forms core platform)
  add_test(NAME ${name}
    COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-under-xvfb.sh $<TARGET_FILE:${name}_test>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=ja_JP.UTF-8"
    SKIP_RETURN_CODE 77
    TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# The capture window's grab, drag and save.
add_xvfb_test(capture_xvfb CaptureXvfbTest.cpp)
# From the main window's button to the next selection's preview.
add_xvfb_test(capture_end_to_end CaptureEndToEndXvfbTest.cpp)
