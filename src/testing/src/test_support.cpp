/*
 * Most helpers here run an external program through knife::RunProcess and turn its output into
 * strings, maps or GoogleTest failures. The metadata, validation and XML checks all go through
 * runTool, which trims the output and reports success in `ok`, while runPython and runFfmpeg call
 * RunProcess themselves. The remaining helpers act on the test process itself, on files and
 * widgets, or on a program kept running in a QProcess. For such a program startProgram comes
 * first, building its environment with programEnvironment, and endsAtSigterm ends it.
 */
#include "atelier_testing/test_support.h"

#include <sstream>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "knifebase/Process.h"
#include "llog_testing/wait_limit.h"

namespace atelier::testing {

// The script sees args as sys.argv[1:]. Unlike runTool, the output comes back untrimmed, so a
// final print leaves its newline in it.
std::string runPython(const std::string& script, const std::vector<std::string>& args, bool& ok) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const knife::ProcessResult r = knife::RunProcess(argv);
  ok = r.Succeeded();
  return r.output;
}

std::string makeFixtureOnce(const QString& folder, const std::string& name,
                            const std::function<bool(const std::string&)>& make) {
  const QString path = folder + "/" + QString::fromStdString(name);
  if (QFileInfo::exists(path)) return path.toStdString();
  const QFileInfo info(path);
  QDir().mkpath(info.path());
  // The side file lies in the target's own folder, so the rename stays within one file system and
  // is atomic. The process id keeps parallel makers apart, and the original name stays last so
  // that its extension survives: process 42 making clip.mp4 writes tmp42-clip.mp4.
  const QString side = info.path() + "/tmp" + QString::number(getpid()) + "-" + info.fileName();
  if (!make(side.toStdString())) {
    QFile::remove(side);
    return {};
  }
  // Two processes can both find the file absent and make it; the later rename then replaces the
  // first file with another whole one.
  if (::rename(side.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) return {};
  return path.toStdString();
}

bool dropUrls(QWidget& target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Cleared beforehand, so that a true result can only come from a handler that accepted the drop.
  event.setAccepted(false);
  QApplication::sendEvent(&target, &event);
  return event.isAccepted();
}

bool runFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  const knife::ProcessResult r = knife::RunProcess(argv);
  if (!r.Succeeded()) std::fprintf(stderr, "ffmpeg failed (exit %d, signal %d)\n", r.exitCode, r.signal);
  return r.Succeeded();
}

// The trimming lets callers compare with plain text: "3\n" comes back as "3". The output is
// returned on failure too, so `ok` has to be checked separately.
std::string runTool(const std::vector<std::string>& argv, bool& ok) {
  const knife::ProcessResult r = knife::RunProcess(argv);
  ok = r.Succeeded();
  std::string out = r.output;
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

void expectXml(const QString& path, const std::vector<XPathCase>& cases) {
  bool ok = false;
  EXPECT_EQ(runTool({"xmllint", "--noout", path.toStdString()}, ok), "");
  EXPECT_TRUE(ok) << "xmllint --noout " << path.toStdString();
  // EXPECT rather than ASSERT: one wrong answer does not keep the remaining XPaths from being
  // checked.
  for (const XPathCase& c : cases) {
    EXPECT_EQ(runTool({"xmllint", "--xpath", c.xpath, path.toStdString()}, ok), c.expected) << c.xpath;
    EXPECT_TRUE(ok) << c.xpath;
  }
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write, or the -1 of a failed one, differs from the size and so counts as failure.
  return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  // An empty result means either an empty file or one that could not be opened.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool dropPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the capability interface spreads 64 bits over two 32-bit words, hence two
  // elements. The pid 0 in the header names the calling thread.
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    // The quotient picks the word and the remainder the bit: CAP_DAC_OVERRIDE is 1, so word 0
    // loses mask 2. Clearing the permitted set as well keeps the capability from being raised
    // again later.
    data[bit / 32].effective &= ~(1u << (bit % 32));
    data[bit / 32].permitted &= ~(1u << (bit % 32));
    data[bit / 32].inheritable &= ~(1u << (bit % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

QString testHome() { return QString::fromLocal8Bit(qgetenv("HOME")); }

bool endsAtSigterm(QProcess& program, int limitMs) {
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(llog_testing::WaitLimitMs(limitMs));
  if (!ended) {
    // The second wait lets QProcess collect the killed child; the result stays false although the
    // program has ended by then.
    program.kill();
    program.waitForFinished(llog_testing::WaitLimitMs(5000));
  }
  return ended;
}

QProcessEnvironment programEnvironment(const QString& home) {
  // Variables not touched below pass through from the test process, XDG_STATE_HOME and
  // XDG_RUNTIME_DIR among them.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.remove("XDG_DOCUMENTS_DIR");
  env.remove("QT_QPA_PLATFORM");
  return env;
}

bool startProgram(QProcess& program, QByteArray& output, const QString& path, const QStringList& args,
                  const QString& home) {
  program.setProcessEnvironment(programEnvironment(home));
  program.setProcessChannelMode(QProcess::MergedChannels);
  // Environment, channel mode and this connection are set before start(), so that they apply to
  // the launch and no early output is missed.
  QObject::connect(&program, &QProcess::readyRead, [&program, &output] { output += program.readAll(); });
  program.start(path, args);
  return program.waitForStarted(llog_testing::WaitLimitMs(10000));
}

MetadataTags exiv2Tags(const std::string& path) {
  bool ok = false;
  const std::string out = runTool({"exiv2", "-q", "-PEXkv", path}, ok);
  MetadataTags tags;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t end = line.find(' ');
    // The key ends at the first space and the value starts after the padding:
    // "Exif.Photo.ISOSpeedRatings  100" gives "100". A line with a key alone gives an empty value,
    // and a repeated key keeps its last one.
    const size_t value = end == std::string::npos ? std::string::npos : line.find_first_not_of(' ', end);
    tags[line.substr(0, end)] = value == std::string::npos ? std::string() : line.substr(value);
  }
  return tags;
}

std::vector<std::string> exportedJpegExifFaults(const MetadataTags& exiftool, int width, int height) {
  const auto get = [&](const std::string& key) {
    const auto it = exiftool.find(key);
    return it == exiftool.end() ? std::string("<absent>") : it->second;
  };
  std::vector<std::string> faults;
  const std::pair<std::string, std::string> expected[] = {
      {"IFD0:Orientation", "Horizontal (normal)"},
      {"ExifIFD:ExifImageWidth", std::to_string(width)},
      {"ExifIFD:ExifImageHeight", std::to_string(height)},
      {"XMP-GPano:FullPanoWidthPixels", std::to_string(width)},
      {"XMP-GPano:FullPanoHeightPixels", std::to_string(height)},
      {"ExifTool:Warning", "<absent>"}};
  for (const auto& [key, value] : expected) {
    if (get(key) != value) faults.push_back(key + " is " + get(key) + ", not " + value);
  }
  for (const char* raw : {"IFD0:ImageWidth", "IFD0:ImageHeight", "IFD0:BitsPerSample", "IFD0:DNGVersion",
                          "IFD0:CFAPattern2", "IFD0:BlackLevel", "IFD0:WhiteLevel", "IFD0:ColorMatrix1",
                          "IFD0:StripOffsets", "IFD0:UserComment"}) {
    if (exiftool.count(raw)) faults.push_back(std::string(raw) + " is present");
  }
  return faults;
}

std::string exifToolValidation(const std::string& path) {
  bool ok = false;
  const std::string out = runTool({"exiftool", "-validate", "-warning", "-a", path}, ok);
  // The prefix keeps a failed run from being taken for a validation result.
  return ok ? out : "exiftool failed: " + out;
}

MetadataTags exifToolTags(const std::string& path) {
  bool ok = false;
  const std::string out = runTool({"exiftool", "-a", "-G1", "-s", path}, ok);
  MetadataTags tags;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t close = line.find(']');
    // The first " : " separates tag and value, so later colons stay in the value: "[IFD0]
    // Orientation   : Horizontal (normal)" becomes "IFD0:Orientation" with "Horizontal (normal)".
    // Lines without this shape are skipped.
    const size_t colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    tags[line.substr(1, close - 1) + ":" + tag] = line.substr(colon + 3);
  }
  return tags;
}

}  // namespace atelier::testing
