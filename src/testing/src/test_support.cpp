#include "atelier_testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <gtest/gtest.h>

#include "knifebase/Process.h"

namespace atelier::testing {

std::string runPython(const std::string& script, const std::vector<std::string>& args, bool& ok) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const knife::ProcessResult r = knife::RunProcess(argv);
  ok = r.Succeeded();
  return r.output;
}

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
  for (const XPathCase& c : cases) {
    EXPECT_EQ(runTool({"xmllint", "--xpath", c.xpath, path.toStdString()}, ok), c.expected) << c.xpath;
    EXPECT_TRUE(ok) << c.xpath;
  }
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString testHome() { return QString::fromLocal8Bit(qgetenv("HOME")); }

}  // namespace atelier::testing
