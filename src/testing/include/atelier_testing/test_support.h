// Helpers of the application's tests: the log lines a piece of code writes,
// a Python snippet run by Debian's interpreter, and files written as bytes.
#pragma once

#include "llog_testing/log_capture.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace atelier::testing {

// What a piece of code logs while a capture lives, and how often a text
// occurs in it (shared with the other modules' tests).
using LogCapture = llog_testing::LogCapture;
using llog_testing::occurrences;

// Runs /usr/bin/python3 -c SCRIPT ARGS...; returns what it printed, and sets
// ok to whether it exited with status 0.
std::string runPython(const std::string& script, const std::vector<std::string>& args, bool& ok);

// Runs a program (looked up in PATH when argv[0] has no "/"); returns its
// standard output without the trailing white space, and sets ok to whether
// it exited with status 0.
std::string runTool(const std::vector<std::string>& argv, bool& ok);

// Checks an XML file with xmllint: well formed (--noout), and each XPath's
// answer (--xpath) as expected (GoogleTest failures name the XPath).
struct XPathCase {
  const char* xpath;
  const char* expected;
};
void expectXml(const QString& path, const std::vector<XPathCase>& cases);

// A picture's metadata as read by independent tools: every Exif and XMP key
// with its plain value as the exiv2 program prints it (exiv2 -PEXkv), and
// exiftool's "[group] tag : value" lines as "group:tag" -> value
// (exiftool -a -G1 -s). A failing tool gives an empty map.
using MetadataTags = std::map<std::string, std::string>;
MetadataTags exiv2Tags(const std::string& path);
MetadataTags exifToolTags(const std::string& path);
// exiftool's validation of a file (exiftool -validate -warning -a): its
// result line (": OK" when there is nothing to warn about) and every warning.
std::string exifToolValidation(const std::string& path);
// What in an exported JPEG's exiftool tags does not describe the JPEG, an
// upright panorama of width x height: another orientation, Exif or GPano
// size, a raw source's mosaic tags in IFD0, a user comment there, or an
// exiftool warning. Empty when the Exif describes the picture.
std::vector<std::string> exportedJpegExifFaults(const MetadataTags& exiftool, int width, int height);

// A fixture file made once per build folder: folder/name when it exists,
// else make(path) writes it aside (a name of this process beside it) and it
// is renamed into place, so that test programs running side by side never
// see half a file. Empty when it cannot be made.
std::string makeFixtureOnce(const QString& folder, const std::string& name,
                            const std::function<bool(const std::string&)>& make);
// Runs ffmpeg -y -v error ARGS; true on exit status 0 (its errors are
// printed otherwise).
bool runFfmpeg(const std::vector<std::string>& args);

// Writes the bytes into a new file (parents made); true on success.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The application object the test main makes (after the private HOME is
// set, before the program's names): a QApplication unless the test program
// defines this function itself (to test a QApplication of its own class).
QApplication* createTestApplication(int& argc, char** argv);

// Drags the URLs onto the widget and drops them there, as a drag from
// outside does (Qt hands the drop to the widget that took the drag enter);
// true when the widget took both the drag and the drop.
bool dropUrls(QWidget& target, const QList<QUrl>& urls);

// The private home folder of this test program (HOME).
QString testHome();

// Drops the override of read, write and search permissions from this
// process (effective, permitted and inheritable sets), as for an ordinary
// user: a file or folder without the permission is one then. True when the
// process runs so afterwards.
bool dropPermissionOverride();

// The environment of a program this test starts as a user would, with its
// own home: HOME and the XDG config, data and cache folders below it, no
// documents folder of the caller's, the real Qt platform.
QProcessEnvironment programEnvironment(const QString& home);

// Starts `path` with `args` in programEnvironment(home), its standard output
// and error merged and appended to `output` as they come (`output` must
// outlive the process's events). Whether it started within the limit
// (stretched by the load).
bool startProgram(QProcess& program, QByteArray& output, const QString& path, const QStringList& args,
                  const QString& home);

// Sends SIGTERM to a running program and waits for its end (the limit
// stretched by the load); one still running then is killed. Whether it ended
// within the limit.
bool endsAtSigterm(QProcess& program, int limitMs);

}  // namespace atelier::testing
