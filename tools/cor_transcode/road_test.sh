#!/usr/bin/env bash
# cor_transcode --no-stitch end to end: a one-second sample in, an H.264 MP4 out (the
# fisheye images as recorded, no 360-degree tags) with the audio and a
# camera-motion track, checked with ffprobe; a missing input, a file without a
# trailer and an input cut short refused cleanly.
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

"$transcode" --no-stitch "$work/in.corv" "$work/out.mp4" >"$work/run.out" 2>"$work/run.err"
rc=$?
check "transcode exits 0" test "$rc" -eq 0
check "trailer is printed" grep -q '^camera type: Corvana Sample Duo$' "$work/run.out"
check "serial number is printed" grep -q '^serial number: CVS0000001$' "$work/run.out"
check "gyro count is printed" grep -Eq '^gyro samples: [1-9][0-9]*$' "$work/run.out"
check "progress reaches the total" grep -q "^progress: $in_frames/$in_frames frames$" "$work/run.out"
check "summary is printed" grep -q "^done: .* $in_frames frames, " "$work/run.out"
check "summary says what the picture is" grep -q "^done: .*side by side (not stitched, no 360-degree tags)$" "$work/run.out"
check "audio is said" grep -q '^audio: copied (aac)$' "$work/run.out"
gyro=$(sed -n 's/^gyro samples: //p' "$work/run.out")
check "camera motion is said" grep -q "^camera motion: $gyro gyro samples in a camm track$" "$work/run.out"
check "no warning on a normal run" test ! -s "$work/run.err"

probe=$(ffprobe -v error -count_frames -count_packets -show_streams -show_format "$work/out.mp4" 2>&1)
in_audio=$(ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=nb_read_packets \
  -of default=nw=1:nk=1 "$work/in.corv")
check "three streams" test "$(grep -c '^codec_type=' <<<"$probe")" -eq 3
check "codec is h264" grep -q '^codec_name=h264$' <<<"$probe"
check "frame count matches the input ($in_frames)" grep -q "^nb_read_frames=$in_frames$" <<<"$probe"
check "audio packets match the input ($in_audio)" grep -q "^nb_read_packets=$in_audio$" <<<"$probe"
check "camm track with the gyro samples" grep -q "^nb_read_packets=$gyro$" <<<"$probe"
check "camm tag" grep -q '^codec_tag_string=camm$' <<<"$probe"
# Each record: two reserved bytes, type 2 (angular rate, little-endian), three floats.
records=$(ffmpeg -nostdin -v error -i "$work/out.mp4" -map 0:d:0 -c copy -f data - | od -An -v -tx1 | tr -d ' \n')
check "camm records are angular rates" test "${records:0:8}" = 00000200 -a "${#records}" -eq $((gyro * 32))
check "no spherical side data" test -z "$(grep 'Spherical Mapping' <<<"$probe")"
check "no spherical metadata" test -z "$(grep -i 'spherical' <<<"$probe")"
check "make tag" grep -q '^TAG:make=Corvana$' <<<"$probe"
check "model tag" grep -q '^TAG:model=Corvana Sample Duo$' <<<"$probe"
decode_err=$(ffmpeg -nostdin -v error -i "$work/out.mp4" -f null - 2>&1)
check "decodes cleanly" test -z "$decode_err"
check "no unfinished file left" test -z "$(find "$work" -name '*.writing')"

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

# An input cut short: a video track timescale of 0 makes the demuxer give one
# frame of thirty. The transcode fails and writes nothing.
/usr/bin/python3 - "$work/in.corv" "$work/short.corv" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'mdhd')
version = data[at + 4]
field = at + 8 + (16 if version == 1 else 8)
data[field:field + 4] = struct.pack('>I', 0)
open(sys.argv[2], 'wb').write(data)
PY
"$transcode" --no-stitch "$work/short.corv" "$work/short.mp4" >"$work/short.out" 2>"$work/short.err"
rc=$?
check "cut input exits non-zero" test "$rc" -ne 0 -a "$rc" -lt 128
check "cut input gives the error" grep -q "^cor_transcode: error: the input ended after 1 of $in_frames frames$" "$work/short.err"
check "cut input is never done" test -z "$(grep '^done:' "$work/short.out")"
check "cut input leaves no output" test ! -e "$work/short.mp4"
check "cut input leaves no unfinished file" test -z "$(find "$work" -name '*.writing')"

echo "$passed passed, $failed failed"
test "$failed" -eq 0
