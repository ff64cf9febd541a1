#pragma once
// Connects the parts of one graphics module; owns nothing.
namespace Oryol {
namespace _priv {

class glRenderer;
class displayMgrBase;
class gfxResourceContainer;
class meshPool;
class shaderPool;
class texturePool;
class pipelinePool;
class renderPassPool;

struct gfxPointers {
  glRenderer* renderer = nullptr;
  displayMgrBase* displayMgr = nullptr;
  gfxResourceContainer* resContainer = nullptr;
  class meshPool* meshPool = nullptr;
  class shaderPool* shaderPool = nullptr;
  class texturePool* texturePool = nullptr;
  class pipelinePool* pipelinePool = nullptr;
  class renderPassPool* renderPassPool = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
