// cor_footage: what the footage library reads of files, one command a file
// beside this one (meta.cpp, import.cpp, recalibrate.cpp, thumb.cpp,
// export.cpp, farsight.cpp; what they share in options.cpp), each described
// at the top of its file.
//
// Every command ends with 2 and its usage on bad arguments; thumb, export
// and farsight end with 3 where no display opens (asked before Qt starts).
#include <csignal>
#include <cstring>

#include "Util/OryolLogger.h"
#include "cor_footage/commands.h"
#include "knifebase/AsideFile.h"
#include "llog/llog.h"
#include "llog/program_help.h"

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_footage meta FILE...\n"
        "       cor_footage import FILE...\n"
        "       cor_footage recalibrate FILE [--time MS]\n"
        "       cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [--clip ID] [FILE OUT.png ...]\n"
        "       cor_footage export IN OUT [--codec h264|hevc|prores] [--size WxH] [--start S --end S] [--stereo FLAGS]\n"
        "                          [--effect hdr|denoise] [--stabilize | --no-stabilize] [--no-dynamic-stitch]\n"
        "                          [--no-image-fusion] [--bitrate B] [--road auto|gl|cpu]\n"
        "                          [--filter enhance|underwater] [--logo IMAGE] [--view PAN,TILT,FOV]\n"
        "       cor_footage farsight FILE... [--timeout S]",
        {{"meta", "one JSON line of footage metadata per file"},
         {"import", "the footage units the import makes of the files, as JSON lines"},
         {"recalibrate", "the lens offset recalibrated from one frame, as a JSON line"},
         {"thumb", "footage thumbnails through the thumbnail service (needs an X display)"},
         {"export", "one video exported through the project exporter (needs an X display)"},
         {"--time MS", "the frame's time in milliseconds"},
         {"--size WxH", "the thumbnail or export size"},
         {"--square", "a square thumbnail"},
         {"--clip ID", "the thumbnail of the file's auto-framed clip ID, looking at its tracked subject"},
         {"--codec h264|hevc|prores", "the export's encoder (default h264)"},
         {"--start S --end S", "the exported range in seconds"},
         {"--stereo FLAGS", "the stereo layout flags of the export"},
         {"--effect hdr|denoise", "the export's AI effect: Huelift or Remove Grain"},
         {"--stabilize", "the export stabilised by the camera's gyro (a new project's choice for a camera file)"},
         {"--no-stabilize", "the export unstabilised"},
         {"--no-dynamic-stitch", "the fixed seam in place of a new project's dynamic stitching"},
         {"--no-image-fusion", "no fusion of the lenses' colours (a new project fuses them)"},
         {"--bitrate B", "the export's video bits per second"},
         {"--road auto|gl|cpu", "who draws the export: the automatic choice, the render engine or the blend plan"},
         {"--filter enhance|underwater", "the project's colour enhancement or underwater colour filter on the export"},
         {"--logo IMAGE", "the export's logo: IMAGE at the nadir"},
         {"--view PAN,TILT,FOV", "a reframed export: the flat view of those angles in degrees (twice: at the start and at the end)"},
         {"farsight", "the auto-framing analysis of each file, its progress, side files and clips (needs an X display)"},
         {"--timeout S", "the longest a file's analysis may take, in seconds (default 600)"}},
        {{0, "done"},
         {1, "a missing or unreadable input, or a thumbnail, the export or an analysis failed (or timed out), "
             "with the reason"},
         {2, "bad arguments"},
         {3, "thumb, export or farsight where no display can be opened"}});
  // Standard output holds the JSON lines (and the thumb command's lines)
  // only: V and I lines, the libraries' timings and the engine's messages
  // among them, stay off it.
  LogOptions::Instance().min_severity = LLOG_WARNING;
  orxrender::InstallOryolLogger();
  // An interrupt or a termination removes the files written beside the
  // outputs (an export's, a thumbnail's) before the program ends by it.
  knife::RemoveAsidesOnSignals({SIGINT, SIGTERM, SIGHUP});
  static const struct {
    const char* name;
    int (*run)(int, char**);
  } commands[] = {{"meta", cor_footage::meta},
                  {"import", cor_footage::import},
                  {"recalibrate", cor_footage::recalibrate},
                  {"thumb", cor_footage::thumb},
                  {"export", cor_footage::exportVideo},
                  {"farsight", cor_footage::farsight}};
  if (argc >= 2)
    for (const auto& command : commands)
      if (std::strcmp(argv[1], command.name) == 0) return command.run(argc, argv);
  return cor_footage::Usage();
}
