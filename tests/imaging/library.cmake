add_project_test(imaging_library_tests
  ${CMAKE_CURRENT_LIST_DIR}/BitmapResizeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureLibraryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegRowsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewLoaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImagingTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/TestJpeg.h
)
