// The rolling-shutter timing a camera's video gets when its file does not
// carry it: the gyro delay and the sweep time by camera record and frame
// rate. Every stabiliser made for a picture (the program's previews and
// exports, cor_export, the media-source library) takes the same values, so
// that each reads the gyro at the same time for a frame.
#pragma once

namespace orxrender {

class Asset;
class CorvanaCamera;
class SequenceStabilizer;

struct RollingShutterTiming {
  float gyroDelayTime = 0.0f;  // ms
  float sweepTime = 0.0f;      // ms
};

// The defaults of a camera record (compared by address) at a frame rate; 0
// and 0 for every camera without them.
RollingShutterTiming DefaultRollingShutterTiming(const CorvanaCamera* camera, double frameRate);

// The stabiliser of a video at frameRate whose file lacks either of
// "gyro_delay_time" and "sweep_time" (the asset's own values and its camera
// metadata) gets both defaults of its camera; a file that carries both keeps
// what the stabiliser read from it.
void ApplyDefaultRollingShutterTiming(const Asset& asset, double frameRate, SequenceStabilizer& stabilizer);

}  // namespace orxrender
