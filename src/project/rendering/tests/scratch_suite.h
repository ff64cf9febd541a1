// A test suite with one scratch folder for all its tests (made before the
// first, removed after the last, with the metadata cache emptied so that no
// entry outlives its file).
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
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
  }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  static std::string Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }

 private:
  static inline std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace atelier::testing
