add_project_test(capture_tests CaptureCoreTest.cpp CaptureWindowTest.cpp)

# The capture on a real X display: Xvfb started by the wrapper, skipped where it is missing.
add_executable(capture_xvfb_test CaptureXvfbTest.cpp)
target_link_libraries(capture_xvfb_test PRIVATE testsupport forms core platform)
add_test(NAME capture_xvfb
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-under-xvfb.sh $<TARGET_FILE:capture_xvfb_test>)
set_tests_properties(capture_xvfb PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=ja_JP.UTF-8"
  SKIP_RETURN_CODE 77
  TIMEOUT 120
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# From the main window's button to the next selection's preview, on a real X display.
add_executable(capture_end_to_end_test CaptureEndToEndXvfbTest.cpp)
target_link_libraries(capture_end_to_end_test PRIVATE testsupport forms core platform)
add_test(NAME capture_end_to_end
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-under-xvfb.sh $<TARGET_FILE:capture_end_to_end_test>)
set_tests_properties(capture_end_to_end PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=ja_JP.UTF-8"
  SKIP_RETURN_CODE 77
  TIMEOUT 120
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
