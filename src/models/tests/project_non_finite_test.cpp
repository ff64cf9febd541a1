// Numbers of the project file that parse but are no usable value: "nan",
// "inf" and their kin, which QString's parsers take. Each is refused with a
// W line naming it, and its field keeps the default, as a malformed number's
// does.
#include <QBuffer>
#include <QByteArray>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atelier_testing/test_support.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"

namespace atelier {
namespace {

int load(ProjectSettings& project, const QByteArray& body) {
  QByteArray bytes = "<?xml version='1.0' encoding='UTF-8'?><project version='1.0.1'>" + body + "</project>";
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return project.deserialize(&buffer);
}

TEST(ProjectNonFiniteNumbers, AreRefusedWithAWarningAndTheDefault) {
  struct Case {
    const char* what;
    const char* body;
    std::vector<std::string> refused;  // the texts named in W lines
  } cases[] = {
      {"volume nan", "<preference><audio volume='nan'/></preference>", {"nan"}},
      {"volume inf", "<preference><audio volume='inf'/></preference>", {"inf"}},
      {"volume -inf", "<preference><audio volume='-inf'/></preference>", {"-inf"}},
      {"bullet time nan and inf", "<bullet_time fov='nan' distance='inf'/>", {"nan", "inf"}},
      {"bullet time NaN and -inf", "<bullet_time fov='NaN' distance='-inf'/>", {"NaN", "-inf"}},
      // The control: finite numbers are taken without a word.
      {"finite", "<preference><audio volume='0.25'/></preference><bullet_time fov='1.5' distance='2'/>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectSettings project;
    std::string text;
    {
      testing::LogCapture log;
      load(project, c.body);
      text = log.text();
    }
    EXPECT_EQ(testing::occurrences(text, " W "), c.refused.size()) << text;
    for (const std::string& bad : c.refused)
      EXPECT_NE(text.find("malformed number \"" + bad + "\""), std::string::npos) << text;
    const bool finite = c.refused.empty();
    EXPECT_EQ(project.stitchingPrefs()->volume, finite ? 0.25f : 0.5f);
    EXPECT_EQ(project.bulletTimeFov(), finite ? 1.5 : 1.0421360963658142);
    EXPECT_EQ(project.bulletTimeDistance(), finite ? 2.0 : 0.8125);
  }
}

}  // namespace
}  // namespace atelier
