# Images area: still-image clips (loading from files and HTTP, Exif turn,
# the image clip reader on its decode pool), the process's one Exiv2 set-up
# and the empty-clip audio reader.
# Debian's cpp-httplib is a compiled library built with OpenSSL.
pkg_check_modules(ZAVAVUDI_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(ZAVAVUDI_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(ZAVAVUDI_STB REQUIRED IMPORTED_TARGET stb)
find_library(ZAVAVUDI_YUV_LIBRARY yuv REQUIRED)
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/editor2/preview2/ImageLoader.cpp
  src/editor2/utils/Exiv2Setup.cpp
  src/editor2/preview2/ImageClipReader.cpp
  src/editor2/utils/AudioEmptyClipReader.cpp)
list(APPEND ZAVAVUDI_AREA_PRIVATE_LIBS
  PkgConfig::ZAVAVUDI_EXIV2 PkgConfig::ZAVAVUDI_STB ${ZAVAVUDI_YUV_LIBRARY} PkgConfig::ZAVAVUDI_HTTPLIB rir_jpeg_whole)
