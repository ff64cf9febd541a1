# Graphics module: types, set-up records, the Gfx facade, the resource
# container and the OpenGL 3.3 back end (Qt display manager).
list(APPEND ORXORYOL_AREA_SOURCES
  src/Gfx/GfxTypes.cpp
  src/Gfx/GfxSetup.cpp
  src/Gfx/Gfx.cpp
  src/Gfx/DisplayBackend.cpp
  src/Gfx/Resource/ResourceRegistry.cpp
  src/Gfx/private/displayMgrBase.cpp
  src/Gfx/private/gfxResourceContainer.cpp
  src/Gfx/private/qt/qtDisplayMgr.cpp
  src/Gfx/private/gl/glEntryPoints.cpp
  src/Gfx/private/gl/glProcLookup_linux.cpp
  src/Gfx/private/gl/glCaps.cpp
  src/Gfx/private/gl/glTypes.cpp
  src/Gfx/private/gl/glFactory.cpp
  src/Gfx/private/gl/glRenderer.cpp)
