/*
 * Draws boxes, tracks, masks, skeletons, flow arrows and heat maps onto pictures for inspection.
 * Most functions either draw straight into the image they are given or clone it into an output
 * first, and they share the palette, the rounding of boxes and one text helper. Detections and
 * masks are coloured by their position in the list, tracks by their id, so a track keeps its
 * colour from frame to frame. The panorama functions pad the picture first and then pass the
 * padding on as an offset, which keeps boxes in panorama coordinates until they are drawn. No
 * state is kept between calls.
 */
#include "bva/draw/debug_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>

#include <opencv2/imgproc.hpp>

namespace bva::util {
namespace {

// Seven colours a level, for the levels 255, 128, 192, 64, 32, 96, 160, 224
// (B, G, R); the seventh colour of the first level is black.
constexpr std::array<std::array<int, 3>, 56> kPalette = {{
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {0, 0, 0},
    {128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {128, 128, 0}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
    {192, 0, 0}, {0, 192, 0}, {0, 0, 192}, {192, 192, 0}, {192, 0, 192}, {0, 192, 192}, {192, 192, 192},
    {64, 0, 0}, {0, 64, 0}, {0, 0, 64}, {64, 64, 0}, {64, 0, 64}, {0, 64, 64}, {64, 64, 64},
    {32, 0, 0}, {0, 32, 0}, {0, 0, 32}, {32, 32, 0}, {32, 0, 32}, {0, 32, 32}, {32, 32, 32},
    {96, 0, 0}, {0, 96, 0}, {0, 0, 96}, {96, 96, 0}, {96, 0, 96}, {0, 96, 96}, {96, 96, 96},
    {160, 0, 0}, {0, 160, 0}, {0, 0, 160}, {160, 160, 0}, {160, 0, 160}, {0, 160, 160}, {160, 160, 160},
    {224, 0, 0}, {0, 224, 0}, {0, 0, 224}, {224, 224, 0}, {224, 0, 224}, {0, 224, 224}, {224, 224, 224},}};

// Corner and size are rounded separately, so the far edge may differ by one from rounding the edge
// itself: x 10.4 with width 5.4 gives 10 + 5 = 15, while 15.8 would round to 16.
cv::Rect Rounded(const cv::Rect2d& b) {
  return {int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.width)), int(std::lround(b.height))};
}

// The format must hold exactly one conversion for a double. Text beyond 63 characters is cut.
std::string Format(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The point is the left end of the text's baseline, so the letters stand above it.
void PutText(cv::Mat& image, const std::string& text, cv::Point at, double scale, const cv::Scalar& colour,
             int thickness) {
  cv::putText(image, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, colour, thickness);
}

// The 19 limbs of the COCO skeleton, keypoints counted from 1.
constexpr int kLimbs[19][2] = {{16, 14}, {14, 12}, {17, 15}, {15, 13}, {12, 13}, {6, 12}, {7, 13},
                               {6, 7},   {6, 8},   {7, 9},   {8, 10},  {9, 11},  {2, 3},  {1, 2},
                               {1, 3},   {2, 4},   {3, 5},   {4, 6},   {5, 7}};

}  // namespace

cv::Scalar PaletteColor(long long i) {
  // In C++ the remainder takes the sign of the dividend, so 56 is added and the remainder taken
  // again: -1 gives -1, then 55, the last entry, and 57 gives 1.
  const auto& c = kPalette[size_t(((i % 56) + 56) % 56)];
  return cv::Scalar(c[0], c[1], c[2]);
}

void DrawDetection(const std::string& label, float score, const cv::Rect2d& box, cv::Mat& image,
                   const cv::Scalar& colour, bool drawText, bool drawCenter, int thickness, double textScale) {
  cv::rectangle(image, Rounded(box), colour, thickness);
  if (drawCenter) {
    cv::circle(image, cv::Point(int(box.x + box.width / 2), int(box.y + box.height / 2)), 1, cv::Scalar(255, 0, 0), 2);
  }
  // A negative score means there is none to show, and the label is written alone; DrawDetections
  // uses -1 for this.
  const std::string text = score < 0 ? label : label + ": " + Format("%.2f", score);
  if (!drawText) return;
  int baseline = 0;
  // Measured with the same font, scale and thickness 1 as the text drawn below; a change in one
  // needs the same change in the other, or the white plate no longer fits.
  const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, textScale, 1, &baseline);
  const int x = int(box.x), y = int(box.y);
  // The height from getTextSize leaves out the part below the baseline, so that is added. With y =
  // 100, height 10 and baseline 5 the plate covers rows 86 to 100, and the text's baseline is at
  // 96.
  cv::rectangle(image, cv::Rect(x, y - size.height - 4, size.width, size.height + baseline), cv::Scalar::all(255),
                cv::FILLED);
  PutText(image, text, {x, y - 4}, textScale, cv::Scalar::all(0), 1);
}

void DrawDetections(const std::vector<ObjectDetection>& detections, cv::Mat& image, bool drawText, bool showScore,
                    bool drawCenter, int thickness, double textScale) {
  for (size_t i = 0; i < detections.size(); i++) {
    const ObjectDetection& d = detections[i];
    DrawDetection(d.label, showScore ? d.score : -1.0f, d.box, image, PaletteColor(static_cast<long long>(i)), drawText, drawCenter,
                  thickness, textScale);
  }
}

void DrawTrackBox(const TrackSequence& track, cv::Mat& image, long long frameIndex, cv::Point offset,
                  const cv::Scalar& colour, int thickness, int textThickness) {
  if (track.frame_indexes.empty()) return;
  const cv::Rect2d* box = nullptr;
  // The newest entry is tried first, which spares the scan when the frame drawn is the track's
  // latest. The two vectors run in parallel: entry i of one belongs to entry i of the other.
  if (track.frame_indexes.back() == frameIndex) {
    box = &track.boxes.back();
  } else {
    for (size_t i = 0; i < track.frame_indexes.size(); i++) {
      if (track.frame_indexes[i] == frameIndex) {
        box = &track.boxes[i];
        break;
      }
    }
  }
  if (!box) return;
  // Only the drawn copy is moved; the track keeps its own coordinates.
  const cv::Rect2d shifted(box->x + offset.x, box->y + offset.y, box->width, box->height);
  cv::rectangle(image, Rounded(shifted), colour, thickness);
  PutText(image, std::to_string(track.id), {int(shifted.x), int(shifted.y - 8)}, 0.5, colour, textThickness);
}

void DrawTracks(const Tracks& tracks, const Tracks& otherTracks, cv::Mat& image, long long frameIndex,
                const cv::Rect& region) {
  if (region.width > 0 && region.height > 0) cv::rectangle(image, region, cv::Scalar(0, 0, 255), 2);
  // A frame index of -1 leaves out the number.
  if (frameIndex != -1) PutText(image, "#" + std::to_string(frameIndex), {5, 25}, 0.8, cv::Scalar(255, 255, 0), 2);
  // The region's corner serves as the offset even when the region is empty and its outline is not
  // drawn. Both lists use colours by id and differ in line thickness, 2 against 1.
  for (const auto& t : tracks) DrawTrackBox(*t, image, frameIndex, region.tl(), PaletteColor(t->id), 2, 2);
  for (const auto& t : otherTracks) DrawTrackBox(*t, image, frameIndex, region.tl(), PaletteColor(t->id), 1, 2);
}

cv::Mat DrawTracksOnPanorama(cv::Mat& out, const Tracks& tracks, const Tracks& otherTracks, const cv::Mat& panorama,
                             long long frameIndex) {
  // A panorama 1920 wide gets 480 columns on each side and becomes 2880 wide. A box from x = 1900
  // to 2000 is drawn from 2380 to 2480, crossing the seam at 2400 in one piece.
  const int pad = panorama.cols / 4;
  cv::copyMakeBorder(panorama, out, 0, 0, pad, pad, cv::BORDER_WRAP);
  DrawTracks(tracks, otherTracks, out, frameIndex, cv::Rect(pad, 0, panorama.cols, panorama.rows));
  // The returned Mat shares its pixels with out.
  return out;
}

cv::Mat DrawTracksOnPanorama(cv::Mat& out, const Tracks& tracks, const cv::Mat& panorama, long long frameIndex) {
  return DrawTracksOnPanorama(out, tracks, Tracks(), panorama, frameIndex);
}

void DrawTracksOnPanorama(cv::Mat& image, const Tracks& tracks, long long frameIndex) {
  cv::Mat padded;
  DrawTracksOnPanorama(padded, tracks, Tracks(), image, frameIndex);
  // The caller's image becomes the wider picture, so a second call pads again: 1920 to 2880 to
  // 4320 columns.
  image = padded;
}

void DrawTrackList(cv::Mat& image, const std::vector<TrackListEntry>& tracks, long long frameIndex, bool crowded) {
  PutText(image, std::to_string(frameIndex), {5, 25}, 0.8, cv::Scalar(255, 255, 0), 2);
  const size_t n = tracks.size();
  for (size_t i = 0; i < n; i++) {
    const TrackListEntry& t = tracks[i];
    const cv::Scalar colour = PaletteColor(t.id);
    // Tracks updated in this frame get the thicker line; the others still show their last known
    // box.
    const int thickness = t.last_frame == frameIndex ? 2 : 1;
    if (!t.boxes.empty()) {
      const cv::Rect2d& b = t.boxes.back();
      cv::rectangle(image, Rounded(b), colour, thickness);
      PutText(image, std::to_string(t.id), {int(b.x), int(b.y - 8)}, 0.5, colour, thickness);
    }
    const float score = t.scores.empty() ? 0.0f : t.scores.back();
    // The list stands at the bottom, 25 rows a line: of three tracks the first is written at rows
    // - 75 and the last at rows - 25.
    PutText(image, std::to_string(t.id) + Format("=%.2f", score), {5, image.rows - 25 * int(n - i)}, 0.6, colour, 1);
  }
  if (crowded) PutText(image, "crowded", {image.cols - 125, 25}, 0.8, cv::Scalar(255, 255, 0), 2);
}

void DrawQualityScore(cv::Mat& image, double mean, double std) {
  char text[96];
  std::snprintf(text, sizeof text, "mean:%.4f, std:%.4f", mean, std);
  PutText(image, std::string("quality score : ") + text, {20, 20}, 0.5, cv::Scalar(0, 255, 0), 1);
}

void DrawScoreList(cv::Mat& image, std::vector<std::pair<float, std::string>>& entries) {
  for (size_t i = 0; i < entries.size(); i++) {
    // Lines start at row 40, below the quality score at row 20, so both fit on one picture.
    PutText(image, entries[i].second + ": " + Format("%.4f", entries[i].first), {20, 40 + 20 * int(i)}, 0.5,
            cv::Scalar(0, 0, 255), 1);
  }
  entries.clear();
}

cv::Mat OverlayMask(cv::Mat& out, const cv::Mat& image, const cv::Mat& mask, const cv::Scalar& colour) {
  // Cloning first leaves the input untouched and also lets the caller pass the same Mat as input
  // and output.
  out = image.clone();
  if (mask.channels() != 1) {
    std::cout << "error, check the mask's channel, 1 channel is supported" << std::endl;
    return out;
  }
  const int c[3] = {int(colour[0]), int(colour[1]), int(colour[2])};
  auto half = [](int v) { return int(std::nearbyint(v * 0.5)); };  // ties to even
  for (int y = 0; y < out.rows; y++) {
    cv::Vec3b* row = out.ptr<cv::Vec3b>(y);
    // The mask is read as 8-bit at the image's own coordinates, so it must cover the whole image
    // and not just the person's box.
    const uchar* m = mask.ptr<uchar>(y);
    for (int x = 0; x < out.cols; x++) {
      // Nothing but the exact value 255 counts as inside; a soft or resized mask with values in
      // between is left unpainted there.
      if (m[x] != 255) continue;
      // The halves are rounded before they are added: 255 gives 127.5, which goes to 128, and 128
      // + 128 = 256 is brought back to 255 by the saturation.
      for (int k = 0; k < 3; k++) row[x][k] = cv::saturate_cast<uchar>(half(row[x][k]) + half(c[k]));
    }
  }
  return out;
}

cv::Mat DrawPersonMasks(cv::Mat& out, const std::vector<PersonInstance>& instances, const cv::Mat& image) {
  out = image.clone();
  for (size_t n = 0; n < instances.size(); n++) {
    cv::Mat painted;
    // Each mask is blended over the result so far, so where two overlap the later colour weighs a
    // half and the earlier one a quarter.
    OverlayMask(painted, out, instances[n].mask, PaletteColor(static_cast<long long>(n)));
    out = painted;
    DrawDetection("person", instances[n].score, cv::Rect2d(instances[n].box), out, PaletteColor(static_cast<long long>(n)), true,
                  true, 1, 0.5);
  }
  return out;
}

void DrawSkeleton(const cv::Mat& image, const std::vector<cv::Point3f>& keypoints, cv::Mat& out) {
  out = image.clone();
  for (const cv::Point3f& k : keypoints) cv::circle(out, cv::Point(int(k.x), int(k.y)), 3, cv::Scalar(0, 255, 0), -1);
  for (const auto& limb : kLimbs) {
    const size_t a = size_t(limb[0] - 1), b = size_t(limb[1] - 1);
    // A shorter keypoint list loses just the limbs that need the absent points.
    if (a >= keypoints.size() || b >= keypoints.size()) continue;
    cv::line(out, cv::Point(int(keypoints[a].x), int(keypoints[a].y)),
             cv::Point(int(keypoints[b].x), int(keypoints[b].y)), cv::Scalar(255, 0, 0), 1);
  }
}

void DrawFlow(const cv::Mat& flowX, const cv::Mat& flowY, cv::Mat& out, int step, double arrowScale,
              double flowScale) {
  cv::Mat magnitude, angle;
  // The last argument asks for degrees. Both flow fields must be single-channel 32-bit floats of
  // one size, as the loops below read them as such.
  cv::cartToPolar(flowX, flowY, magnitude, angle, true);
  cv::Mat normalised;
  cv::normalize(magnitude, normalised, 0, 1, cv::NORM_MINMAX);
  std::vector<cv::Mat> hsv = {cv::Mat(), cv::Mat(flowX.size(), CV_8U, cv::Scalar(255)), cv::Mat()};
  // OpenCV's 8-bit hue runs to 180, so degrees are halved: a direction of 90 becomes hue 45.
  angle.convertTo(hsv[0], CV_8U, 0.5);
  // Brightness is relative to this picture: its fastest pixel gets 255 and its slowest 0, so two
  // pictures cannot be compared by it.
  normalised.convertTo(hsv[2], CV_8U, 255);
  cv::Mat merged;
  cv::merge(hsv, merged);
  cv::cvtColor(merged, out, cv::COLOR_HSV2BGR);
  // A step of zero would never advance the loops below.
  step = std::max(step, 1);
  double top = 0;
  for (int r = 0; r < flowX.rows; r += step) {
    // Just the sampled points count, so the longest arrow head drawn is about arrowScale pixels.
    for (int c = 0; c < flowX.cols; c += step) top = std::max(top, double(magnitude.at<float>(r, c)));
  }
  for (int r = 0; r < flowX.rows; r += step) {
    for (int c = 0; c < flowX.cols; c += step) {
      const double fx = flowX.at<float>(r, c), fy = flowY.at<float>(r, c);
      const double m = std::sqrt(fx * fx + fy * fy);
      // Written as a negation so that a NaN flow is skipped together with a zero one.
      if (!(m > 0)) continue;
      const cv::Point2d from(c, r), tip(c + fx * flowScale, r + fy * flowScale);
      cv::line(out, from, cv::Point(int(std::lround(tip.x)), int(std::lround(tip.y))), cv::Scalar(0, 255, 0), 1,
               cv::LINE_AA);
      // The direction from the tip back to the start; the two head strokes leave the tip 30
      // degrees to either side of it. Their length follows the speed and arrowScale, not
      // flowScale, which stretches the shaft alone: flow (3, 4) with flowScale 2 gives a shaft of
      // 10 pixels.
      const double back = std::atan2(from.y - tip.y, from.x - tip.x);
      const double length = m * arrowScale / top;
      for (double side : {0.5235987755982988, -0.5235987755982988}) {
        const cv::Point2d end(tip.x + length * std::cos(back + side), tip.y + length * std::sin(back + side));
        cv::line(out, cv::Point(int(std::lround(tip.x)), int(std::lround(tip.y))),
                 cv::Point(int(std::lround(end.x)), int(std::lround(end.y))), cv::Scalar(0, 255, 0), 1, cv::LINE_AA);
      }
    }
  }
}

void ToHeatMap(const cv::Mat& image, cv::Mat& out) {
  cv::Mat f;
  image.convertTo(f, CV_32F);
  double maximum = 0;
  cv::minMaxLoc(f, nullptr, &maximum);
  cv::Mat scaled;
  // The largest value maps to 255 and the rest in proportion: with a maximum of 200, 100 becomes
  // 128. Negative values are coloured by their magnitude.
  cv::convertScaleAbs(f, scaled, 255.0 / maximum);
  cv::applyColorMap(scaled, out, cv::COLORMAP_JET);
}

}  // namespace bva::util
