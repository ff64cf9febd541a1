// atelier::Node: a link of the reframing chain (key frame, transition, key
// frame, ...) and the base of the subject-tracking areas. Asking a node for
// the view at a time walks the chain to the node that covers it.
//
// Ownership along a chain runs forwards only: `next` owns the following node,
// `prev` is a weak back link. A key frame owns the transition after it, which
// owns the key frame after it; the track owns every key frame besides. So a
// key frame or transition that the track drops is freed with nothing left
// pointing back at it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "models/timeline/camera_transform.h"

namespace atelier {

class Node {
 public:
  virtual ~Node() = default;
  virtual CameraTransform transformAt(int64_t time) const = 0;

  std::weak_ptr<Node> prev;
  std::shared_ptr<Node> next;
  std::string id;
};

}  // namespace atelier
