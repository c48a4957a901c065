# The preview cache, and the main window's pane that it serves.
add_project_test(imaging_preview_tests
  ${CMAKE_CURRENT_LIST_DIR}/PreviewCacheTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewPaneTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThumbnailStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TileLoaderTest.cpp
)
