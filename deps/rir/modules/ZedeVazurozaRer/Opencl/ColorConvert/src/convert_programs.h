// OpenCL C program texts of the colour conversion, one per source file.
#pragma once

namespace cor::color_convert {

extern const char kYuv420spProgram[];   // BGR2YUV420sp, YUV420sp2BGR
extern const char kYuvJ420spProgram[];  // BGR2YUVJ420sp, YUVJ420sp2BGR and their 10-bit twins
extern const char kYuv420pProgram[];    // YUV420PToBGR, BGRToYUV420P
extern const char kYuvJ420pProgram[];   // YUVJ420PToBGR, BGRToYUVJ420P and their 10-bit twins

}  // namespace cor::color_convert
