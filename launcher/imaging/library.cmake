# Widget-free imaging: bilinear resize, picture-library sheet, preview picture, decoders.
target_sources(core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BilinearSampler.h
  ${CMAKE_CURRENT_LIST_DIR}/BilinearSampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapResize.h
  ${CMAKE_CURRENT_LIST_DIR}/BitmapResize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegDecoder.h
  ${CMAKE_CURRENT_LIST_DIR}/JpegDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureDecoder.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureLibrary.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureLimits.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureVetting.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureVetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewCache.h
  ${CMAKE_CURRENT_LIST_DIR}/PreviewCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/PreviewLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetBitmap.h
  ${CMAKE_CURRENT_LIST_DIR}/SheetBitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThumbnailStore.h
  ${CMAKE_CURRENT_LIST_DIR}/ThumbnailStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TileLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/TileLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TileSource.h
)
