# orxrender_lens: the render engine's lens-type tables, fisheye image model
# and quartic solver, as a small library of its own so that the stitching,
# gyro and photo modules can link it without linking the render engine.
# Included from the root list before the stitching module.
#
# Headers are included by their folder: "Source/LensTables.h",
# "Source/OffsetText.h", "CameraModel/FisheyeImageModel.h",
# "CameraModel/FisheyeModel.h", "CameraModel/QuarticSolver.h".
find_package(glm REQUIRED CONFIG)

set(_orxrender_lens_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(orxrender_lens STATIC
  ${_orxrender_lens_dir}/Source/LensTables.cpp
  ${_orxrender_lens_dir}/Source/OffsetText.cpp
  ${_orxrender_lens_dir}/CameraModel/QuarticSolver.cpp
  ${_orxrender_lens_dir}/CameraModel/FisheyeImageModel.cpp
  ${_orxrender_lens_dir}/CameraModel/FisheyeModel.cpp)
target_include_directories(orxrender_lens PUBLIC ${_orxrender_lens_dir})
target_link_libraries(orxrender_lens PUBLIC llog glm::glm)

if(COR_BUILD_TESTS)
  find_package(Eigen3 REQUIRED NO_MODULE)
  cor_test(orxrender_lens_tables_test MODULE orxrender_lens_tables
    SOURCES
      ${_orxrender_lens_dir}/Source/tests/lens_tables_test.cpp
      ${_orxrender_lens_dir}/Source/tests/offset_text_test.cpp
      ${_orxrender_lens_dir}/CameraModel/tests/quartic_solver_test.cpp
      ${_orxrender_lens_dir}/CameraModel/tests/fisheye_model_test.cpp
    LIBS orxrender_lens Eigen3::Eigen)
endif()
