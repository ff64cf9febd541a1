// synthcam: renders dual-fisheye frames of a known scene through an offset's
// lens model, with their truth.
//
//   synthcam --offset TEXT --out DIR [--frames N] [--fps F] [--rotate X,Y,Z,DEG_PER_S]
//            [--readout MS] [--travel X,Y,Z,M_PER_S [--travel-from X,Y,Z] [--room X,Y,Z]]
//            [--scene FILE] [--seed N] [--gain R,G,B[,R,G,B]] [--noise S]
//            [--corv FILE [--audio] [--camera NAME]] [--corp FILE]
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "synthcam/synth_camera.h"
#include "llog/program_help.h"
#include "sample_writer.h"

namespace {

// An empty reason prints the usage alone. The result is the exit status for bad arguments, so main
// returns it directly.
int Usage(const std::string& why) {
  if (!why.empty()) std::cerr << "synthcam: " << why << "\n";
  std::cerr << "usage: synthcam --offset TEXT --out DIR [--frames N] [--fps F] [--rotate X,Y,Z,DEG_PER_S]\n"
               "                [--readout MS] [--travel X,Y,Z,M_PER_S [--travel-from X,Y,Z] [--room X,Y,Z]]\n"
               "                [--scene FILE] [--seed N] [--gain R,G,B[,R,G,B]] [--noise S]\n"
               "                [--corv FILE [--audio] [--camera NAME]] [--corp FILE]\n";
  return 2;
}

// Comma-separated numbers, read with a full stop whatever the locale.
bool Numbers(const std::string& text, std::vector<double>& out) {
  out.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  // Each turn reads one number and then needs either the end of the text or a comma. "1,2.5" gives
  // 1, sees the comma, gives 2.5 and ends. "1," fails because nothing follows the comma, and empty
  // text, spaces and a leading plus fail as well. After a failure, out may hold the numbers read
  // so far.
  while (true) {
    double v = 0;
    const auto res = std::from_chars(p, end, v);
    // from_chars accepts "inf" and "nan" as numbers, so they are refused here; the range checks in
    // main can then rely on finite values.
    if (res.ec != std::errc() || !std::isfinite(v)) return false;
    out.push_back(v);
    p = res.ptr;
    if (p == end) return true;
    if (*p != ',') return false;
    ++p;
  }
}

// Reads one whole number within low and high, both included. The text must be used up entirely, so
// "12x" and "1.5" fail, and a number too large for long long fails through the error code. On
// failure out may already have changed, so it counts only when the result is true.
bool Whole(const std::string& text, long long low, long long high, long long& out) {
  const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: synthcam --offset TEXT --out DIR [--frames N] [--fps F] [--rotate X,Y,Z,DEG_PER_S]\n"
        "                [--readout MS] [--travel X,Y,Z,M_PER_S [--travel-from X,Y,Z] [--room X,Y,Z]]\n"
        "                [--scene FILE] [--seed N] [--gain R,G,B[,R,G,B]] [--noise S]\n"
        "                [--corv FILE [--audio] [--camera NAME]] [--corp FILE]",
        {{"--offset TEXT", "the lens offset whose lens model renders the frames"},
         {"--out DIR", "the folder of the frames and the truth file"},
         {"--frames N", "the number of frames, 1 to 100000"},
         {"--fps F", "the frame rate, also as a fraction N/D (30000/1001)"},
         {"--rotate X,Y,Z,DEG_PER_S", "the rig's turn: axis and rate"},
         {"--readout MS", "the rolling shutter's readout time"},
         {"--travel X,Y,Z,M_PER_S", "a travelling rig: world heading and speed, the scene on the walls of a room"},
         {"--travel-from X,Y,Z", "the travelling rig's position at the first frame (metres, inside the room)"},
         {"--room X,Y,Z", "the room's half extents (metres; default 4,4,2.5)"},
         {"--scene FILE", "the scene picture"},
         {"--seed N", "the noise seed"},
         {"--gain R,G,B[,R,G,B]", "colour gains, for both lenses or each"},
         {"--noise S", "the noise's standard deviation"},
         {"--corv FILE", "also a camera video with gyro rates"},
         {"--audio", "the camera video with sound"},
         {"--camera NAME", "the camera video's camera type (the trailer's field)"},
         {"--corp FILE", "also a camera photo"}},
        {{0, "the files were written"}, {1, "a failure, with a message"}, {2, "bad arguments"}});
  synthcam::Options options;
  std::string out, corv, corp;
  bool haveOffset = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The one option without a value, so it has to be handled before the next argument is taken as
    // one.
    if (a == "--audio") {
      options.audio = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value after " + a);
    // The next argument is taken as the value even if it begins with dashes: "--frames --fps"
    // fails as a bad frame count. When an option is repeated, the later value replaces the earlier
    // one.
    const std::string v = argv[++i];
    std::vector<double> n;
    long long whole = 0;
    if (a == "--offset") {
      options.offset = v;
      haveOffset = true;
    } else if (a == "--out") {
      out = v;
    } else if (a == "--frames") {
      if (!Whole(v, 1, 100000, whole)) return Usage("--frames takes 1..100000");
      options.frames = static_cast<int>(whole);
    } else if (a == "--fps") {
      // A fraction keeps its numerator and denominator beside the quotient, since 30000/1001 has
      // no exact decimal form (29.97003 rounded). A plain number sets only the quotient.
      if (v.find('/') != std::string::npos) {
        if (!corv_sample::ParseFrameRate(v, 1e-6, 1000.0, options.fpsNum, options.fpsDen))
          return Usage("--fps takes 0..1000 or N/D");
        options.fps = static_cast<double>(options.fpsNum) / options.fpsDen;
      } else {
        if (!Numbers(v, n) || n.size() != 1 || !(n[0] > 0 && n[0] <= 1000)) return Usage("--fps takes 0..1000 or N/D");
        options.fps = n[0];
      }
    } else if (a == "--rotate") {
      // The first three numbers are the axis and the fourth the rate. The rate may be zero or
      // negative, unlike the speed of --travel.
      if (!Numbers(v, n) || n.size() != 4) return Usage("--rotate takes X,Y,Z,DEG_PER_S");
      options.rotateAxis = {n[0], n[1], n[2]};
      options.rotateDegPerSecond = n[3];
    } else if (a == "--travel") {
      // Only the speed is checked here. A heading of 0,0,0 passes and is refused by Create, so it
      // ends with status 1 instead of 2.
      if (!Numbers(v, n) || n.size() != 4 || !(n[3] > 0)) return Usage("--travel takes X,Y,Z,M_PER_S");
      options.travelHeading = {n[0], n[1], n[2]};
      options.travelSpeed = n[3];
    } else if (a == "--travel-from" || a == "--room") {
      if (!Numbers(v, n) || n.size() != 3) return Usage(a + " takes X,Y,Z");
      (a == "--room" ? options.roomHalfExtents : options.travelStart) = {n[0], n[1], n[2]};
    } else if (a == "--readout") {
      if (!Numbers(v, n) || n.size() != 1 || n[0] < 0) return Usage("--readout takes milliseconds");
      options.readoutMs = n[0];
    } else if (a == "--scene") {
      options.sceneFile = v;
    } else if (a == "--seed") {
      // The upper bound is the largest 32-bit value, so the cast below loses nothing.
      if (!Whole(v, 0, UINT32_MAX, whole)) return Usage("--seed takes 0..4294967295");
      options.seed = static_cast<uint32_t>(whole);
    } else if (a == "--gain") {
      // Three gains make one entry, six make one entry per lens, in the order red, green, blue.
      // Assigning the list first drops the gains of an earlier --gain.
      if (!Numbers(v, n) || (n.size() != 3 && n.size() != 6)) return Usage("--gain takes R,G,B[,R,G,B]");
      options.gains = {{n[0], n[1], n[2]}};
      if (n.size() == 6) options.gains.push_back({n[3], n[4], n[5]});
    } else if (a == "--noise") {
      if (!Numbers(v, n) || n.size() != 1 || n[0] < 0) return Usage("--noise takes a standard deviation");
      options.noise = n[0];
    } else if (a == "--corv") {
      corv = v;
    } else if (a == "--camera") {
      options.camera = v;
    } else if (a == "--corp") {
      corp = v;
    } else {
      return Usage("unknown option " + a);
    }
  }
  // The offset is tracked by a flag, so an empty text counts as given and is left to Create to
  // judge; an empty folder name counts as missing.
  if (!haveOffset || out.empty()) return Usage("--offset and --out are required");
  std::string error;
  // Values that are well formed but can't work together fail here with status 1, such as a path
  // that leaves its room: 5 metres per second for one second in a room of half extent 2. No output
  // has been written by then.
  auto camera = synthcam::SynthCamera::Create(options, error);
  if (!camera) {
    std::cerr << "synthcam: " << error << "\n";
    return 1;
  }
  // Frames and truth come first, then the video and the photo if asked for. The first failure
  // skips the rest and leaves its message in error; files finished before it are not removed here.
  if (camera->WriteAll(out, error) != 0 || (!corv.empty() && camera->WriteCorv(out, corv, error) != 0) ||
      (!corp.empty() && camera->WriteCorp(out, corp, error) != 0)) {
    std::cerr << "synthcam: " << error << "\n";
    return 1;
  }
  // The folder is printed only after everything was written, so a script can take the line as the
  // sign of success.
  std::cout << out << "\n";
  return 0;
}
