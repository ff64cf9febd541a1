#pragma once
// The fixture of the handle filters' tests: one frame is a picture in a pass
// (as the scene renderer hands frames over), the filter's update and its
// draw into a target of the same size, read back, and the engine's frame
// end.
#include "filter_test_kit.h"

namespace orxrender_test {

class HandleFrameTest : public FilterTest {
 protected:
  cv::Mat Frame(orxrender::FilterObject& filter, const cv::Mat& picture) {
    const Target in = PictureTarget(picture);
    Oryol::PooledPass inPass = PassOf(in);
    const Target out = MakeTarget(picture.cols, picture.rows);
    Oryol::PooledPass outPass = PassOf(out);
    filter.SetAppContext(ctx);
    filter.UpdateTextures({in.texture}, {&inPass});
    filter.Render({0, 0, float(picture.cols), float(picture.rows)}, {&outPass});
    const cv::Mat result = ReadTarget(gfx, out);
    gfx->CommitFrame(false);
    return result;
  }
};

}  // namespace orxrender_test
