/*
 * Makes the test footage on demand and offers two ways to hold a decoded frame against ffmpeg's
 * own. Each maker passes a file name and a lambda to fixture(), and the lambda writes to the path
 * it is given and reports success, so the shared folder is the only state between calls.
 * Comparison is either exact, by MD5 over tightly packed planes, or tolerant, by PSNR over packed
 * BGR bytes. Failures come back as empty strings or vectors, or as a PSNR of 0.
 */
#include "thumbnail_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "atelier_testing/test_support.h"
#include "synthcam/synth_camera.h"

namespace thumbnail_testing {

namespace {

QString folder() {
  const QString dir = QStringLiteral(THUMBNAIL_FIXTURES);
  QDir().mkpath(dir);
  return dir;
}

// The wait comes first because the exit status and code mean nothing until the process has ended.
// Output is returned even on failure, so callers must look at ok before using it.
QByteArray run(const QString& program, const QStringList& args, bool& ok) {
  QProcess p;
  p.start(program, args);
  ok = p.waitForFinished(llog_testing::WaitLimitMs(240000)) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return p.readAllStandardOutput();
}

}  // namespace

std::string fixture(const std::string& name, const std::function<bool(const std::string&)>& make) {
  return atelier::testing::makeFixtureOnce(folder(), name, make);
}

bool ffmpeg(const std::vector<std::string>& args) { return atelier::testing::runFfmpeg(args); }

std::string h264Clip(int gop, int seconds) {
  // Both parameters are part of the name, since an existing file is reused by name alone:
  // h264Clip(15) is h264_gop15_4s.mp4. Other encoder settings are not in it, so changing them
  // leaves an already made file in use.
  return fixture("h264_gop" + std::to_string(gop) + "_" + std::to_string(seconds) + "s.mp4", [&](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + std::to_string(seconds), "-c:v",
                   "libx264", "-g", std::to_string(gop), "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f",
                   "mp4", out});
  });
}

std::string otherClip() {
  return fixture("other.mp4", [](const std::string& out) {
    // The source pattern is still; turning the hue with time makes the frames differ from one
    // another.
    return ffmpeg({"-f", "lavfi", "-i", "rgbtestsrc=size=320x240:rate=25:duration=2", "-vf", "hue=H=t", "-c:v",
                   "libx264", "-g", "1", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4", out});
  });
}

std::string undecodableClip() {
  return fixture("undecodable.mp4", [](const std::string& out) {
    const std::string whole = out + ".whole.mp4";
    // faststart matters here: it puts the index before the media data, so the cut below keeps it.
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-g", "1",
                 "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4", whole}))
      return false;
    QFile in(QString::fromStdString(whole));
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    in.close();
    QFile::remove(QString::fromStdString(whole));
    // Top-level boxes up to the media data, whose payload is left out.
    qint64 at = 0;
    // Each box starts with a 4-byte big-endian size, which counts the 8-byte header, and a 4-byte
    // type. A 32-byte box at 0 moves the walk to 32.
    while (at + 8 <= bytes.size()) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
      const qint64 size = (qint64(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
      if (QByteArray(bytes.constData() + at + 4, 4) == "mdat") break;
      // A size of 0 would never advance the walk. The mdat test stands before this one, so the
      // size of mdat itself is not judged.
      if (size < 8) return false;
      at += size;
    }
    QFile file(QString::fromStdString(out));
    // Keeps the 8-byte mdat header without its payload. If no mdat was found, fewer than at + 8
    // bytes exist, the write comes up short and the fixture fails.
    return at > 0 && file.open(QIODevice::WriteOnly) && file.write(bytes.left(at + 8)) == at + 8;
  });
}

std::string mjpegClip() {
  return fixture("clip.mjpeg", [](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-frames:v", "60", "-c:v", "mjpeg", "-q:v",
                   "3", "-f", "mjpeg", out});
  });
}

std::string audioOnly() {
  return fixture("tone.wav", [](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=1", "-f", "wav", out});
  });
}

std::string synthCameraFile() {
  return fixture("synth/camera.corv", [](const std::string& out) {
    // The process id keeps test processes that build this at the same time out of each other's
    // frames.
    const QString dir = QFileInfo(QString::fromStdString(out)).path() + "/frames" + QString::number(getpid());
    QDir().mkpath(dir);
    synthcam::Options o;
    o.frames = 3;
    o.fps = 30.0;
    o.gyroLeadMs = 1000;  // motion records before the first frame, as a camera writes them
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    bool ok = cam && cam->WriteAll(dir.toStdString(), error) == 0 &&
              cam->WriteCorv(dir.toStdString(), out, error) == 0;
    const QString scene = QFileInfo(QString::fromStdString(out)).path() + "/scene.png";
    // The scene must leave the frame folder before that is removed. QFile::rename does not
    // overwrite, hence the check for an existing one.
    ok = ok && (QFileInfo::exists(scene) || QFile::rename(dir + "/scene.png", scene));
    QDir(dir).removeRecursively();
    return ok;
  });
}

std::string synthScene() {
  if (synthCameraFile().empty()) return {};
  return (folder() + "/synth/scene.png").toStdString();
}

std::string ffmpegFrameMd5(const std::string& path, double ms, int index) {
  QStringList args{"-v", "error"};
  if (ms >= 0) args << "-ss" << QString::number(ms / 1000.0, 'f', 3);
  args << "-i" << QString::fromStdString(path);
  // The backslash keeps the comma inside eq(); a bare one would end the filter.
  if (index >= 0) args << "-vf" << QString("select=eq(n\\,%1)").arg(index);
  args << "-frames:v" << "1" << "-f" << "framemd5" << "-";
  bool ok = false;
  const QByteArray out = run("ffmpeg", args, ok);
  if (!ok) return {};
  for (const QByteArray& line : out.split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    // A data line ends in the hash, after fields such as the size, 115200 for 320 x 240 yuv420p.
    return line.split(',').last().trimmed().toStdString();
  }
  return {};
}

std::string frameMd5(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  // Alignment 1 drops the row padding that linesize may include.
  const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
  if (size <= 0) return {};
  QByteArray bytes(size, '\0');
  av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), size, frame.data, frame.linesize, format,
                          frame.width, frame.height, 1);
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

std::vector<unsigned char> ffmpegFrameBgr(const std::string& path, double ms, int width, int height) {
  bool ok = false;
  const QByteArray out = run("ffmpeg", {"-v", "error", "-ss", QString::number(ms / 1000.0, 'f', 3), "-i",
                                        QString::fromStdString(path), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                        "bgr24", "-"},
                             ok);
  // ffmpeg is not asked to scale, so a wrong width or height gives an empty result, as does a time
  // with no frame.
  if (!ok || out.size() != width * height * 3) return {};
  return std::vector<unsigned char>(out.begin(), out.end());
}

std::vector<unsigned char> frameBgr(const AVFrame& frame) {
  std::vector<unsigned char> bgr(size_t(frame.width) * frame.height * 3);
  SwsContext* sws = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                   frame.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return {};
  uint8_t* dst[4] = {bgr.data(), nullptr, nullptr, nullptr};
  int stride[4] = {frame.width * 3, 0, 0, 0};
  sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, stride);
  sws_freeContext(sws);
  return bgr;
}

double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // Missing or unequal pictures score 0, so they fail a threshold instead of raising an OpenCV
  // error.
  if (a.size() != b.size() || a.empty()) return 0.0;
  // All bytes form one row, giving a single score over the three channels; 40 dB is a mean squared
  // error of about 6.5.
  return cv::PSNR(cv::Mat(1, int(a.size()), CV_8U, const_cast<unsigned char*>(a.data())),
                  cv::Mat(1, int(b.size()), CV_8U, const_cast<unsigned char*>(b.data())));
}

}  // namespace thumbnail_testing
