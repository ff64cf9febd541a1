// Model files the reduced copy refuses: a class count whose number of
// decision functions overflows, and a model without its decision function or
// its weights. Each is an error, and nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "DiveClassify/DiveClassify.h"
#include "knifebase/AsideFile.h"
#include "dive_test_util.h"

namespace {

using cor::DiveClassify;
using divetest::FileExists;
using divetest::ReadText;

// `text` without the element <tag>...</tag> (with its contents).
std::string WithoutElement(const std::string& text, const std::string& tag) {
  const size_t from = text.find("<" + tag + ">");
  const std::string close = "</" + tag + ">";
  const size_t to = text.find(close, from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return text.substr(0, from) + text.substr(to + close.size());
}

class DiveModelRepairs : public divetest::TempDirTest {};

TEST_F(DiveModelRepairs, UnusableModelsAreRefusedWithoutOutput) {
  cv::Mat samples, labels;
  divetest::RandomSamples(20, 6, samples, labels, 11);
  divetest::TrainRegression(samples, labels)->save(dir + "reg.xml");
  const std::string text = ReadText(dir + "reg.xml");
  ASSERT_NE(text.find("<var_count>6</var_count>"), std::string::npos) << text;
  ASSERT_EQ(text.find("class_count"), std::string::npos) << text;

  std::string manyClasses = text;
  divetest::ReplaceAll(manyClasses, "<var_count>6</var_count>",
                       "<var_count>6</var_count>\n  <class_count>70000</class_count>");
  const struct {
    const char* what;
    std::string model;
    const char* condition;
  } cases[] = {
      {"70000 classes", manyClasses, "class_count * (class_count - 1) / 2 <= INT_MAX"},
      {"no decision functions", WithoutElement(text, "decision_functions"),
       "model[\"decision_functions\"] holds a decision function"},
      {"no alpha", WithoutElement(text, "alpha"), "function[\"alpha\"] holds sv_count weights"},
  };
  for (const auto& k : cases) {
    ASSERT_FALSE(k.model.empty()) << k.what;
    const std::string input = dir + "in.xml", output = dir + "out.xml";
    divetest::WriteText(input, k.model);
    divetest::ExpectAssertion([&] { DiveClassify::RewriteModel(input, output); }, k.condition,
                              "cor::DiveClassify::RewriteModel");
    EXPECT_FALSE(FileExists(output)) << k.what;
    EXPECT_TRUE(knife::AsidesOf(output).empty()) << k.what;
  }
  // The model as saved is still rewritten.
  DiveClassify::RewriteModel(dir + "reg.xml", dir + "out.xml");
  EXPECT_TRUE(cv::ml::SVM::load(dir + "out.xml")->isTrained());
}

}  // namespace
