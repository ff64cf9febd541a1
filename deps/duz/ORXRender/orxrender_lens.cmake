# orxrender_lens: the render engine's lens-type tables, fisheye image model
# and quartic solver, as a small library of its own so that the stitching,
# gyro and photo modules can link it without linking the render engine.
# Included from the root list before the stitching module.
add_library(orxrender_lens INTERFACE)
target_link_libraries(orxrender_lens INTERFACE llog)
