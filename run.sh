#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the tree, makes a sample camera
# file and takes it through the command-line programs to two exported MP4s,
# then opens the window on it (or prints the command that does).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
# The user's own display, before a virtual one is started for the renders.
USER_DISPLAY="${DISPLAY:-}"
USER_WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}"

cor_setup
cor_configure
cor_build

echo
echo "== Built targets =="
find "$BUILD_DIR" \( -name '*.a' -o -name '*.so' \) -not -path '*/CMakeFiles/*' -printf '%P\n' | sort
echo
echo "== Logger road: a log line of each kind =="
"$BUILD_DIR/tools/cor_demo/cor_demo"

echo
echo "== Camera files: a sample video and photo with their metadata trailers =="
SAMPLES=$(mktemp -d)
trap 'rm -rf "$SAMPLES"' EXIT
"$BUILD_DIR/tools/corv_sample/corv_sample" video "$SAMPLES/sample.corv"
"$BUILD_DIR/tools/corv_sample/corv_sample" dump "$SAMPLES/sample.corv"
"$BUILD_DIR/tools/corv_sample/corv_sample" photo "$SAMPLES/sample.corp"
"$BUILD_DIR/tools/corv_sample/corv_sample" dump "$SAMPLES/sample.corp"

echo
echo "== Synthetic dual-fisheye camera: a turning rig rendered through a lens offset, saved as a camera file =="
SYNTH_OFFSET=2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528
"$BUILD_DIR/tools/synthcam/synthcam" --offset "$SYNTH_OFFSET" --out "$SAMPLES/synth" --frames 30 --fps 30 \
  --rotate 0,0,1,30 --corv "$SAMPLES/synth.corv"
echo "-- $(ls "$SAMPLES/synth" | grep -c '^frame_') frames, the scene and truth.json in $SAMPLES/synth; the camera file:"
"$BUILD_DIR/tools/corv_sample/corv_sample" dump "$SAMPLES/synth.corv" | grep -E '^(trailer|blocks|  type|  offset|gyro)'
echo "-- its gyro samples through the gyro library's orientation store:"
"$BUILD_DIR/tools/gyrostab_probe/gyrostab_probe" "$SAMPLES/synth.corv" --bullet | grep '^#'
echo "-- the same path through the whole-clip footage filter (a steady turn is kept):"
"$BUILD_DIR/tools/gyrostab_probe/gyrostab_probe" "$SAMPLES/synth.corv" --footage 1 --stab-type 4 | grep '^#'

echo
echo "== Transcode: camera video to an H.264 MP4 (--no-stitch: the two fisheye images side by side; audio and a camera-motion track kept) =="
"$BUILD_DIR/tools/cor_transcode/cor_transcode" --no-stitch "$SAMPLES/sample.corv" "$SAMPLES/sample_lenses.mp4"
echo "-- ffprobe of the result:"
ffprobe -v error -show_entries stream=codec_name,codec_tag_string,width,height,nb_frames:format_tags=make,model \
  "$SAMPLES/sample_lenses.mp4"
ffmpeg -v error -i "$SAMPLES/sample_lenses.mp4" -f null - && echo "-- the result decodes cleanly"

echo
echo "== Stitching road: a 3-second synthetic camera video (1920 x 960, turning rig) stitched into an equirectangular 360-degree MP4 =="
"$BUILD_DIR/tools/synthcam/synthcam" --offset "$SYNTH_OFFSET" --out "$SAMPLES/road" --frames 90 --fps 30 \
  --rotate 0,0,1,30 --corv "$SAMPLES/road.corv" >/dev/null
echo "-- one of its frames through cor_stitch (BGR):"
"$BUILD_DIR/tools/cor_stitch/cor_stitch" --offset "$SYNTH_OFFSET" "$SAMPLES/road/frame_0000.png" "$SAMPLES/road_frame_pano.png"
echo "-- the whole video through cor_transcode (the trailer's offset, the YUV420P seamless blender, dynamic seam):"
"$BUILD_DIR/tools/cor_transcode/cor_transcode" "$SAMPLES/road.corv" "$SAMPLES/road_pano.mp4"
echo "-- ffprobe of the stitched MP4 (spherical side data, size, frame count):"
ffprobe -v error -select_streams v:0 -count_frames \
  -show_entries stream=codec_name,width,height,nb_read_frames:stream_side_data=side_data_type,projection \
  -of default=nw=1 "$SAMPLES/road_pano.mp4" | tee "$SAMPLES/road_probe.txt"
grep -q '^projection=equirectangular$' "$SAMPLES/road_probe.txt" && grep -q '^nb_read_frames=90$' "$SAMPLES/road_probe.txt"

echo
echo "== Render engine: frame 0 of that video drawn off screen by the plane stitching model (cor_render), a 2:1 panorama =="
cor_start_display
trap 'rm -rf "$SAMPLES"; if [ -n "${COR_XVFB_PID:-}" ]; then kill "$COR_XVFB_PID" 2>/dev/null || true; fi' EXIT
if ! "$BUILD_DIR/tools/cor_render/cor_render" --type plane-stitching --frame 0 "$SAMPLES/road.corv" \
    "$SAMPLES/road_frame0_render.png" >"$SAMPLES/cor_render.log" 2>&1; then
  tail -n 20 "$SAMPLES/cor_render.log"
  exit 1
fi
echo "-- ffprobe of the PNG:"
ffprobe -v error -show_entries stream=codec_name,width,height -of default=nw=1 "$SAMPLES/road_frame0_render.png" \
  | tee "$SAMPLES/render_probe.txt"
grep -q '^width=1920$' "$SAMPLES/render_probe.txt" && grep -q '^height=960$' "$SAMPLES/render_probe.txt"

echo
echo "== Export road: a synthetic camera video with sound through the export pipeline (on a software OpenGL the CPU blend plan draws the panorama, the render engine the flat view) =="
# The results stay after the run: exports/ in the checkout, or $EXPORT_DIR.
EXPORTS="${EXPORT_DIR:-$PWD/exports}"
mkdir -p "$EXPORTS"
EXPORTS=$(cd "$EXPORTS" && pwd)
"$BUILD_DIR/tools/synthcam/synthcam" --offset "$SYNTH_OFFSET" --out "$SAMPLES/export_road" --frames 120 --fps 30 \
  --rotate 0,0,1,30 --corv "$SAMPLES/export_road.corv" --audio >/dev/null
cp "$SAMPLES/export_road.corv" "$EXPORTS/road.corv"
# The export asks the OpenGL renderer of the display started above, and
# draws on it where the blend plan cannot.
echo "-- stitched and stabilised into an equirectangular H.264 MP4 with the 360-degree boxes and the sound:"
"$BUILD_DIR/tools/cor_export/cor_export" "$EXPORTS/road.corv" "$EXPORTS/road_pano.mp4"
echo "-- and reframed flat, 1280 x 720, looking 30 degrees to the side and 10 down:"
"$BUILD_DIR/tools/cor_export/cor_export" --flat --yaw 30 --pitch -10 --fov 70 "$EXPORTS/road.corv" \
  "$EXPORTS/road_flat.mp4"
for f in road_pano.mp4 road_flat.mp4; do
  echo "-- ffprobe of $f:"
  ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames,sample_rate,channels:stream_side_data=projection \
    -of compact=nk=0 "$EXPORTS/$f"
done
echo
echo "Exports in $EXPORTS:"
for f in road.corv road_pano.mp4 road_flat.mp4; do
  printf '  %-16s %s bytes\n' "$f" "$(stat -c %s "$EXPORTS/$f")"
done
echo "Export the camera file again: $(cd "$BUILD_DIR" && pwd)/tools/cor_export/cor_export $EXPORTS/road.corv my.mp4"

echo
echo "== The program: the CorvanaAtelier window with the synthetic camera file =="
PROGRAM="$(cd "$BUILD_DIR" && pwd)/src/CorvanaAtelier"
FOOTAGE="$EXPORTS/road.corv"
if [ -z "$USER_DISPLAY" ] && [ -z "$USER_WAYLAND_DISPLAY" ]; then
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set). On a desktop, start the window with:"
  echo "  $PROGRAM $FOOTAGE"
else
  # On the user's display, not on the virtual one of the renders above.
  if [ -n "$USER_DISPLAY" ]; then
    PROGRAM_ENV=(env DISPLAY="$USER_DISPLAY")
  else
    PROGRAM_ENV=(env -u DISPLAY QT_QPA_PLATFORM=wayland)
  fi
  if [ -t 0 ]; then
    echo "-- the window stays until you close it"
    set +e
    "${PROGRAM_ENV[@]}" "$PROGRAM" "$FOOTAGE"
    CODE=$?
    set -e
    echo "-- CorvanaAtelier ended with exit code $CODE"
  else
    # Not on a terminal: a home of its own, the import awaited (its project
    # file appears in the footage's MD5 folder) for up to 60 s, then SIGTERM,
    # which closes the window as its close button does.
    PROGRAM_HOME=$(mktemp -d)
    trap 'rm -rf "$SAMPLES" "$PROGRAM_HOME"; if [ -n "${COR_XVFB_PID:-}" ]; then kill "$COR_XVFB_PID" 2>/dev/null || true; fi' EXIT
    PROJECT_DIR="$PROGRAM_HOME/Documents/Corvana/Atelier/Project/$(printf '%s' "$FOOTAGE" | md5sum | cut -d' ' -f1)"
    mkdir -p "$PROGRAM_HOME/Documents"
    "${PROGRAM_ENV[@]}" HOME="$PROGRAM_HOME" XDG_CONFIG_HOME="$PROGRAM_HOME/.config" \
      XDG_DATA_HOME="$PROGRAM_HOME/.local/share" XDG_CACHE_HOME="$PROGRAM_HOME/.cache" \
      "$PROGRAM" "$FOOTAGE" >"$PROGRAM_HOME/program.log" 2>&1 &
    PROGRAM_PID=$!
    IMPORTED=""
    for _ in $(seq 1 600); do
      if compgen -G "$PROJECT_DIR/*.corprj" >/dev/null; then
        IMPORTED=$(compgen -G "$PROJECT_DIR/*.corprj" | head -1)
        break
      fi
      kill -0 "$PROGRAM_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -n "$IMPORTED" ]; then
      echo "-- imported: its project file is $IMPORTED"
    else
      echo "-- no project file within 60 s (the camera file was not imported)"
    fi
    kill -TERM "$PROGRAM_PID" 2>/dev/null || true
    set +e
    wait "$PROGRAM_PID"
    CODE=$?
    set -e
    grep -E 'start-up footage|shutting down' "$PROGRAM_HOME/program.log" | sed 's/^/   /' || true
    echo "-- CorvanaAtelier ended with exit code $CODE after SIGTERM"
    if [ "$CODE" -ne 0 ]; then
      tail -n 20 "$PROGRAM_HOME/program.log"
      exit 1
    fi
  fi
fi
