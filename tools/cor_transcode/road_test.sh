#!/usr/bin/env bash
# cor_transcode end to end: a one-second sample in, an equirectangular H.264
# MP4 out, checked with ffprobe; and a missing input refused cleanly.
#   road_test.sh CORV_SAMPLE COR_TRANSCODE WORK_DIR
set -u
sample_tool=$1
transcode=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
passed=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}

"$sample_tool" video "$work/in.corv" --seconds 1 --lens 64 >/dev/null || { echo "sample failed"; exit 1; }
in_frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
  -of default=nw=1:nk=1 "$work/in.corv")

"$transcode" "$work/in.corv" "$work/out.mp4" >"$work/run.out" 2>"$work/run.err"
rc=$?
check "transcode exits 0" test "$rc" -eq 0
check "trailer is printed" grep -q '^camera type: Corvana Sample Duo$' "$work/run.out"
check "serial number is printed" grep -q '^serial number: CVS0000001$' "$work/run.out"
check "gyro count is printed" grep -Eq '^gyro samples: [1-9][0-9]*$' "$work/run.out"
check "progress reaches the total" grep -q "^progress: $in_frames/$in_frames frames$" "$work/run.out"
check "summary is printed" grep -q "^done: .* $in_frames frames, " "$work/run.out"

probe=$(ffprobe -v error -count_frames -show_streams -show_format "$work/out.mp4" 2>&1)
check "one h264 stream" test "$(grep -c '^codec_name=' <<<"$probe")" -eq 1
check "codec is h264" grep -q '^codec_name=h264$' <<<"$probe"
check "frame count matches the input ($in_frames)" grep -q "^nb_read_frames=$in_frames$" <<<"$probe"
check "spherical side data" grep -q '^side_data_type=Spherical Mapping$' <<<"$probe"
check "equirectangular projection" grep -q '^projection=equirectangular$' <<<"$probe"
check "make tag" grep -q '^TAG:make=Corvana$' <<<"$probe"
check "model tag" grep -q '^TAG:model=Corvana Sample Duo$' <<<"$probe"
decode_err=$(ffmpeg -nostdin -v error -i "$work/out.mp4" -f null - 2>&1)
check "decodes cleanly" test -z "$decode_err"
check "no staging file left" test -z "$(find "$work" -name '.*transcoding*')"

# Failure cases: a missing input, a file without a trailer. The output path
# keeps what it held.
echo keep >"$work/kept.mp4"
"$transcode" "$work/missing.corv" "$work/kept.mp4" >/dev/null 2>"$work/missing.err"
rc=$?
check "missing input exits non-zero" test "$rc" -ne 0 -a "$rc" -lt 128
check "missing input gives an error line" grep -q '^cor_transcode: error: ' "$work/missing.err"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x32:rate=10 -t 0.5 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p "$work/plain.mp4"
"$transcode" "$work/plain.mp4" "$work/kept.mp4" >/dev/null 2>"$work/plain.err"
rc=$?
check "no trailer exits non-zero" test "$rc" -ne 0 -a "$rc" -lt 128
check "no trailer gives an error line" grep -q '^cor_transcode: error: no metadata trailer' "$work/plain.err"
check "output left alone" test "$(cat "$work/kept.mp4")" = keep

echo "$passed passed, $failed failed"
test "$failed" -eq 0
