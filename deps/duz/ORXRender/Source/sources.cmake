# Asset information, offset check and render-offset resolution, predefined
# lens parameters and gyro types, fisheye model resolution, offset converters;
# the asset interface, the extra-info asset and the raw-data buffers; the
# video and photo assets and the slow-motion plane rotation; the frame
# sources and the model-type, offset and stabiliser resolution of an asset. Exiv2 (photo
# Exif and XMP) through pkg-config.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RenderOffset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LensPredefine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeResolve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffsetConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RawDataBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaUri.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataReadings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ForwardingAsset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtraInfoAsset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtraInfoRawData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetInfoFill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoAsset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageAsset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageAssetSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequenceSource.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
list(APPEND AREA_PUBLIC_LIBS ExtraInfoTools zavavudi GyrostabLib)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORXRENDER_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ORXRENDER_EXIV2)
