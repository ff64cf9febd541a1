#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the tree and runs the furthest
# end-to-end road that exists today.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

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
echo "== Transcode: camera video to an equirectangular H.264 MP4 =="
"$BUILD_DIR/tools/cor_transcode/cor_transcode" "$SAMPLES/sample.corv" "$SAMPLES/sample_360.mp4"
echo "-- ffprobe of the result:"
ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames:stream_side_data:format_tags=make,model \
  "$SAMPLES/sample_360.mp4"
ffmpeg -v error -i "$SAMPLES/sample_360.mp4" -f null - && echo "-- the result decodes cleanly"
