// A project item with fixed answers, for the tests of what plays items (the
// project source, the exporter's clips) apart from the items' own reading.
#pragma once

#include <Source/Asset.h>

#include <cstdint>
#include <memory>
#include <player/TimeScale.h>
#include <string>
#include <vector>

#include "project/project_item.h"

namespace atelier::testing {

class FixedItem : public ProjectItem {
 public:
  explicit FixedItem(int64_t durationMs, std::vector<std::string> paths = {},
                     std::shared_ptr<orxrender::Asset> asset = nullptr, std::vector<int64_t> sizes = {})
      : duration_(durationMs), paths_(std::move(paths)), asset_(std::move(asset)), sizes_(std::move(sizes)) {}

  int64_t duration() const override { return duration_; }
  std::vector<std::string> filePaths() const override { return paths_; }
  std::vector<int64_t> dataSizes() const override { return sizes_; }
  int64_t trimStart() const override { return trimStart_; }
  int64_t trimEnd() const override { return trimEnd_; }
  std::shared_ptr<orxrender::Asset> asset() const override { return asset_; }

  void setTrim(int64_t start, int64_t end) {
    trimStart_ = start;
    trimEnd_ = end;
  }
  void setScales(std::vector<cor::TimeScale> scales) { segments_ = std::move(scales); }

 private:
  int64_t duration_;
  std::vector<std::string> paths_;
  std::shared_ptr<orxrender::Asset> asset_;
  std::vector<int64_t> sizes_;
  int64_t trimStart_ = 0;
  int64_t trimEnd_ = 0;
};

}  // namespace atelier::testing
