// The short-name index: built once under concurrent first calls, and built
// again after a build that threw. A program of its own: its test factories
// register beside the real ones.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/LookFilters.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

class IndexProbeFilter : public OriginFilter {
 public:
  std::string GetName() const override { return "IndexProbeFilter"; }
  std::string GetTypeTag() const override { return "IndexProbe"; }
};

std::atomic<int> g_creates{0};
std::atomic<int> g_failuresLeft{1};

// Throws on its first creation, then counts.
class IndexProbeFilterFactory : public FilterObjectFactory {
 public:
  IndexProbeFilterFactory() : FilterObjectFactory("IndexProbeFilter") {}
  std::shared_ptr<FilterObject> Create() override {
    if (g_failuresLeft.fetch_sub(1) > 0) throw std::runtime_error("probe build failure");
    g_creates++;
    return std::make_shared<IndexProbeFilter>();
  }
};
IndexProbeFilterFactory g_probeFactory;

TEST(FilterIndexTest, AFailedBuildIsRetriedAndConcurrentFirstCallsBuildOnce) {
  EXPECT_THROW(FilterObjectFactory::CreateByTypeTag("Sutro"), std::runtime_error);
  EXPECT_EQ(g_creates.load(), 0);

  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&, i] {
      if (FilterObjectFactory::CreateByTypeTag(i % 2 ? "Sutro" : "IndexProbe")) found++;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(found.load(), 8);
  // One probe for the index, one per "IndexProbe" lookup.
  EXPECT_EQ(g_creates.load(), 1 + 4);
  EXPECT_EQ(FilterObjectFactory::CreateByTypeTag("IndexProbe")->GetName(), "IndexProbeFilter");
}

}  // namespace
}  // namespace orxrender_test
