add_project_test(capture_tests CaptureCoreTest.cpp CaptureWindowTest.cpp)

# The capture window's grab, drag and save.
add_xvfb_test(capture_xvfb CaptureXvfbTest.cpp)
# From the main window's button to the next selection's preview.
add_xvfb_test(capture_end_to_end CaptureEndToEndXvfbTest.cpp)
