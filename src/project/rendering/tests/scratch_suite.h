// A test suite with one scratch folder for all its tests (made before the
// first, removed after the last, with the metadata cache emptied so that no
// entry outlives its file). A failure while the suite's fixtures are made is
// kept and fails every test with its text (a fatal failure in the suite's
// set-up would only mark them skipped).
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "meta_data/metadata_cache.h"

namespace atelier::testing {

class ScratchSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setupFailure_.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    Require(dir_->isValid(), "no scratch folder");
  }
  void SetUp() override { ASSERT_TRUE(setupFailure_.empty()) << setupFailure_; }
  // Records the first failure of the suite's set-up.
  static void Require(bool ok, const std::string& what) {
    if (!ok && setupFailure_.empty()) setupFailure_ = what;
  }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  static std::string Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }

 private:
  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline std::string setupFailure_;
};

}  // namespace atelier::testing
