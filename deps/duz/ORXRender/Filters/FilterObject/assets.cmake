# The looks' images, written at build time into the build's FilterAssets
# folder by a small generator of ours (target orxrender_filter_assets).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORXRENDER_ASSET_STB REQUIRED IMPORTED_TARGET stb)
add_executable(orxrender_write_filter_assets ${CMAKE_CURRENT_LIST_DIR}/assets/write_filter_assets.cpp)
target_link_libraries(orxrender_write_filter_assets PRIVATE PkgConfig::ORXRENDER_ASSET_STB)
set(ORXRENDER_FILTER_ASSET_DIR ${CMAKE_BINARY_DIR}/FilterAssets CACHE INTERNAL "the looks' images")
add_custom_command(OUTPUT ${ORXRENDER_FILTER_ASSET_DIR}/.written
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORXRENDER_FILTER_ASSET_DIR}
  COMMAND orxrender_write_filter_assets ${ORXRENDER_FILTER_ASSET_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORXRENDER_FILTER_ASSET_DIR}/.written
  DEPENDS orxrender_write_filter_assets
  COMMENT "Writing the looks' images into ${ORXRENDER_FILTER_ASSET_DIR}"
  VERBATIM)
add_custom_target(orxrender_filter_assets ALL DEPENDS ${ORXRENDER_FILTER_ASSET_DIR}/.written)
