# The region capture window and its save; widget-free parts in core.
target_sources(core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CaptureBand.h ${CMAKE_CURRENT_LIST_DIR}/CaptureBand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureCountdown.h ${CMAKE_CURRENT_LIST_DIR}/CaptureCountdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegionSaver.h ${CMAKE_CURRENT_LIST_DIR}/RegionSaver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveFilter.h ${CMAKE_CURRENT_LIST_DIR}/SaveFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenCapture.h ${CMAKE_CURRENT_LIST_DIR}/ScreenCapture.cpp)
target_sources(forms PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PicturePreviewPane.h ${CMAKE_CURRENT_LIST_DIR}/PicturePreviewPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SavePictureDialog.h ${CMAKE_CURRENT_LIST_DIR}/SavePictureDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TForm14.h ${CMAKE_CURRENT_LIST_DIR}/TForm14.cpp)
