// The trailer the photo tests give a wide-angle camera's single-lens photos
// and raws (the wide-angle module's 320 x 240 lens, no gyro records).
#pragma once

#include "sample_writer.h"

namespace atelier::testing {

inline corv_sample::SampleOptions WideAngleTrailer() {
  corv_sample::SampleOptions o;
  o.camera = "Corvana HeronR";
  o.single_lens = true;
  o.lens_size = 240;
  o.write_gyro = false;
  o.offset = "1_160.000_120.000_118.000_0.000_0.000_0.000_320_240_34";
  return o;
}

}  // namespace atelier::testing
