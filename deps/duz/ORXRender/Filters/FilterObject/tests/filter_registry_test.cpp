// The registry: names in registration order, creation by name and by short
// name, the filters that cannot be created by name, and the asset folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Filters/ColorAdjustment/LutFilter.h"
#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/LookFilters.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

// The 42 registrations, in registration order, with their short names:
// written out here, apart from the registration table, so that a row dropped,
// moved or changed there fails.
const struct {
  const char* name;
  // Not unique and not always derived from the name: "AlphaBlend" stands in two rows, and
  // F1977Filter has "1977".
  const char* tag;
} kRegistrations[] = {
    {"AlphaBlendFilter", "AlphaBlend"},
    {"AlphaMaskBlendFilter", "AlphaMaskBlend"},
    {"AmaroFilter", "Amaro"},
    {"BeautifyLevel1Filter", "Beautify1"},
    {"BeautifyLevel2Filter", "Beautify2"},
    {"BeautifyLevel3Filter", "Beautify3"},
    {"BeautifyLevel4Filter", "Beautify4"},
    {"BeautifyLevel5Filter", "Beautify5"},
    {"BrannanFilter", "Brannan"},
    {"CartoonFilter", "Cartoon"},
    {"CircleFilter", "Circle"},
    {"HueliftFilter", "Huelift"},
    {"ColorRestorationUnderWaterFilter", "ColorRestorationUnderWater"},
    {"CutFilter", "Cut"},
    {"EarlybirdFilter", "Earlybird"},
    {"F1977Filter", "1977"},
    {"GrayScaleFilter", "Gray"},
    {"HDRProFilter", "HDRPro"},
    {"HefeFilter", "Hefe"},
    {"HudsonFilter", "Hudson"},
    {"InkwellFilter", "Inkwell"},
    {"LomoFilter", "Lomofi"},
    {"LordKelvinFilter", "LordKel"},
    {"LottieFilter", "AlphaBlend"},
    {"LutFilter", "Lut"},
    {"MissEtikateFilter", "MissEti"},
    {"MotionBlurProFilter", "MotionBlurPro"},
    {"NashvilleFilter", "Nashville"},
    {"OriginFilter", "Origin"},
    {"RiseFilter", "Rise"},
    {"RoundedRectangleFilter", "RoundedRectangle"},
    {"SharpenFilter", "Sharpen"},
    {"SierraFilter", "Sierra"},
    {"SketchFilter", "Sketch"},
    {"SobelEdgeFilter", "SobelEdge"},
    {"SutroFilter", "Sutro"},
    {"ToasterFilter", "Toaster"},
    {"Transform3DFilter", "Transform3D"},
    {"ValenciaFilter", "Valencia"},
    {"WaldenFilter", "Walden"},
    {"WatermarkFilter", "Watermark"},
    {"XproIIFilter", "XproII"},
};
// A row lost from this table stops the build, so the table cannot shrink unnoticed together with
// the registrations.
static_assert(std::size(kRegistrations) == 42);

// Every filter kind that can be created by name, in registration order.
const std::vector<std::string> kAllRegistrations = [] {
  std::vector<std::string> names;
  for (const auto& r : kRegistrations) names.emplace_back(r.name);
  return names;
}();

struct Row {
  std::string name;
  std::string tag;
};

// Expands the registration macro itself, so these rows follow any change to it, unlike the table
// above. The class column is not needed here.
std::vector<Row> tableRows() {
  std::vector<Row> rows;
#define ORXRENDER_TEST_ROW(NAME, CLASS, TAG) rows.push_back({NAME, TAG});
  ORXRENDER_FILTER_REGISTRATIONS(ORXRENDER_TEST_ROW)
#undef ORXRENDER_TEST_ROW
  return rows;
}

TEST(FilterRegistryTest, NamesAreTheTableInRegistrationOrder) {
  const std::vector<std::string>& names = FilterObjectFactory::RegisteredNames();
  const std::vector<Row> rows = tableRows();
  // Stops the test on a size mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(names.size(), rows.size());
  for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(names[i], rows[i].name);
  // The registrations keep the order of the whole family.
  size_t at = 0;
  // Each search starts just after the previous match. After "CircleFilter" at index 10 it starts
  // at 11, so "AmaroFilter" at index 2, or a second "CircleFilter", would not be found. Gaps are
  // allowed.
  for (const std::string& n : names) {
    const auto found = std::find(kAllRegistrations.begin() + long(at), kAllRegistrations.end(), n);
    // Must stop the test here: a miss would set the next start to 42 + 1, beyond the end of the
    // list.
    ASSERT_NE(found, kAllRegistrations.end()) << n << " out of order";
    at = size_t(found - kAllRegistrations.begin()) + 1;
  }
  // The first and last names are fixed only when nothing is left out, because the loop above also
  // accepts a subset.
  if (names.size() == kAllRegistrations.size()) {
    EXPECT_EQ(names.front(), "AlphaBlendFilter");
    EXPECT_EQ(names.back(), "XproIIFilter");
  }
}

// The registry holds exactly the 42 registrations of the independent table,
// in its order; each creates a filter of the table's short name, found again
// by that short name (the Lottie filter shares the alpha blend's, which the
// later registration takes).
TEST(FilterRegistryTest, RegistrationsAreTheFortyTwoOfTheIndependentTable) {
  const std::vector<std::string>& names = FilterObjectFactory::RegisteredNames();
  ASSERT_EQ(names.size(), std::size(kRegistrations));
  for (size_t i = 0; i < names.size(); i++) {
    SCOPED_TRACE(kRegistrations[i].name);
    EXPECT_EQ(names[i], kRegistrations[i].name);
    const auto filter = FilterObjectFactory::CreateByName(kRegistrations[i].name);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetTypeTag(), kRegistrations[i].tag);
    // Only the short name is compared, not the filter's name: looking up "AlphaBlend" for the
    // AlphaBlendFilter row returns the Lottie filter.
    const auto byTag = FilterObjectFactory::CreateByTypeTag(kRegistrations[i].tag);
    ASSERT_TRUE(byTag);
    EXPECT_EQ(byTag->GetTypeTag(), kRegistrations[i].tag);
  }
}

TEST(FilterRegistryTest, EveryRegistrationCreatesItsFilter) {
  for (const Row& row : tableRows()) {
    SCOPED_TRACE(row.name);
    const auto byName = FilterObjectFactory::CreateByName(row.name);
    ASSERT_TRUE(byName);
    // A filter's own name can differ from the one it is registered under: "LomoFilter" creates a
    // filter that calls itself "LomofiFilter".
    EXPECT_EQ(byName->GetName(), row.name == "LomoFilter" ? "LomofiFilter" : row.name);
    EXPECT_EQ(byName->GetTypeTag(), row.tag);
    // Creation leaves the filter without a context or GPU resources, so this test needs no GL
    // environment.
    EXPECT_EQ(byName->GetAppContext(), nullptr);
    EXPECT_FALSE(byName->IsInitialized());
    const auto byTag = FilterObjectFactory::CreateByTypeTag(row.tag);
    ASSERT_TRUE(byTag);
    EXPECT_EQ(byTag->GetTypeTag(), row.tag);
    // Both pointers are still held, so different addresses prove that each lookup makes a new
    // filter and does not share one.
    EXPECT_NE(byTag.get(), byName.get());
  }
}

TEST(FilterRegistryTest, LookupsByNameAndShortName) {
  struct Case {
    bool byTag;
    const char* key;
    const char* name;  // "" for an empty pointer
  };
  // Names must match exactly: "sutrofilter" fails on case, and "LomofiFilter" fails because it is
  // the filter's own name and not a registered one. A vector, since one more row may follow.
  std::vector<Case> cases = {
      {false, "SutroFilter", "SutroFilter"},
      {false, "LomoFilter", "LomofiFilter"},
      {false, "LomofiFilter", ""},
      {false, "MotionBlurFilter", ""},
      {false, "SharpnessFilter", ""},
      {false, "LookupFilter", ""},
      {false, "sutrofilter", ""},
      {false, "", ""},
      {true, "1977", "F1977Filter"},
      {true, "Gray", "GrayScaleFilter"},
      {true, "Lomofi", "LomofiFilter"},
      {true, "Lut", "LutFilter"},
      {true, "Sharpness", ""},
      {true, "NoSuchTag", ""},
  };
  const auto& names = FilterObjectFactory::RegisteredNames();
  if (std::find(names.begin(), names.end(), "LottieFilter") != names.end()) {
    // "LottieFilter" sorts after "AlphaBlendFilter": its factory wins.
    cases.push_back({true, "AlphaBlend", "LottieFilter"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The second round repeats each lookup once the short-name index exists, and shows that asking
    // for an unknown key does not create an entry for it.
    for (int round = 0; round < 2; round++) {
      const auto f = c.byTag ? FilterObjectFactory::CreateByTypeTag(c.key) : FilterObjectFactory::CreateByName(c.key);
      if (*c.name == '\0') {
        EXPECT_FALSE(f);
      } else {
        // Stops before the name is read through an empty pointer.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetName(), c.name);
      }
    }
  }
  // The failed lookups above must not have added names to the registry.
  EXPECT_EQ(FilterObjectFactory::RegisteredNames().size(), tableRows().size());
}

TEST(FilterRegistryTest, TheFactoryMakesTheTableFilterWithInPassOff) {
  // The cast gives access to the in-pass and intensity getters, and comes back empty if the
  // factory made some other class.
  const auto f = std::dynamic_pointer_cast<LutFilter>(FilterObjectFactory::CreateByName("LutFilter"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetInPass(), 0);
  EXPECT_FALSE(f->DrawsWithoutInput());
  EXPECT_FLOAT_EQ(f->GetIntensity(), 1.0f);
  // The factory classes carry the filters' names.
  AmaroFilterFactory amaro;
  EXPECT_EQ(amaro.Create()->GetName(), "AmaroFilter");
  EXPECT_EQ(FilterObjectFactory::CreateByName("AmaroFilter")->GetName(), "AmaroFilter");
}

TEST(FilterRegistryTest, AssetFolderRules) {
  // The default is checked before the first set call, so no earlier test in this program may leave
  // a folder behind.
  EXPECT_EQ(GetFilterAssetFolder(), "./FilterAssets/");
  const std::pair<const char*, const char*> cases[] = {
      {"assets", "assets/"},
      {"assets/", "assets/"},
      {"", "./FilterAssets/"},
      {"/opt/looks", "/opt/looks/"},
      {"C:\\looks\\", "C:\\looks\\/"},
      {"/", "/"},
  };
  // A slash is added unless the path already ends in one: "assets" becomes "assets/", while "/"
  // stays as it is. A backslash does not count as an ending, so "C:\looks\" gets a slash too. An
  // empty path brings back the default.
  for (const auto& [in, out] : cases) {
    SetFilterAssetFolder(in);
    EXPECT_EQ(GetFilterAssetFolder(), out) << in;
  }
  // The folder is shared by the whole process, so the default is restored for the tests that run
  // later.
  SetFilterAssetFolder("");
}

}  // namespace
}  // namespace orxrender_test
