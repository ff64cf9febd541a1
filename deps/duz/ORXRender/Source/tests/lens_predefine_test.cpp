/*
 * Checks the lookups that lead from a camera name, a lens type with its variant, or an offset
 * string to a camera, fisheye parameters and a gyro type. The larger tests run tables of cases,
 * with a trace or message that names the failing row. Offsets come from the builder helpers, and
 * where errors matter the log is captured around the call and compared as well. Cameras are
 * compared by address, so a lookup has to return the shared constant itself, not an equal copy.
 */
#include "Source/LensPredefine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"

namespace {

using orxrender::CorvanaCamera;
using orxrender_test::DualOffset;
using orxrender_test::LogLines;
using orxrender_test::Only;
using orxrender_test::RigOffset;
using orxrender_test::SingleOffset;
using namespace ZedeVazurozaRer;

TEST(CorvanaCamera, CameraByName) {
// Pastes each list entry's id into the name of its constant, so a camera added to the list is
// tested without a change here.
#define CAMERA_ROUND_TRIP(id, name) EXPECT_EQ(CorvanaCamera::CameraByName(name), &orxrender::k##id##Camera);
  CORVANA_CAMERA_LIST(CAMERA_ROUND_TRIP)
#undef CAMERA_ROUND_TRIP
  EXPECT_EQ(orxrender::kHeronCamera.GetName(), "Corvana Heron");
  // This one camera is found by "plover" in any letter case and anywhere in the name. The names in
  // the next loop show that Heron needs an exact match: a lower-case h or a trailing space gives
  // null.
  for (const char* name : {"my PLOVER cam", "plover", "Corvana Plover 2", "xPlOvEr"}) {
    EXPECT_EQ(CorvanaCamera::CameraByName(name), &orxrender::kPloverCamera) << name;
  }
  for (const char* name : {"", "Corvana heron", "Corvana Heron ", "plove"}) {
    EXPECT_EQ(CorvanaCamera::CameraByName(name), nullptr) << name;
  }
}

TEST(LensPredefine, RowsAndFieldsLeftAlone) {
  // Rows with found false expect zeros, false and null, so a failed lookup must leave a fresh p
  // with exactly these values.
  struct Case {
    int lensType, variant;
    bool found;
    double parameter;
    bool flag1, flag2;
    int gyro;
    const CorvanaCamera* camera;
  };
  // The variant can change the result within one lens type: 32 with 4 sets flag1, 32 with 11
  // clears it, and 32 with 0 is not found at all.
  const Case cases[] = {
      {2, 7, true, 25.0, false, false, 1, &orxrender::kKestrelCamera},
      {4, 0, true, 30.0, false, false, 0, &orxrender::kTernCamera},
      {17, 3, true, 20.0, true, true, 0, &orxrender::kHeronCamera},
      {19, 0, true, 18.0, true, false, 16, &orxrender::kHeron2Camera},
      {32, 4, true, 20.0, true, false, 9, &orxrender::kZephyrCamera},
      {32, 11, true, 20.0, false, false, 9, &orxrender::kZephyrCamera},
      {32, 0, false, 0, false, false, 0, nullptr},
      {40, 2, true, 18.0, false, false, 17, &orxrender::kHeronRCamera},
      {34, 0, true, 0.0, false, false, 18, &orxrender::kHeronRCamera},  // parameter left at 0
      {41, 0, true, 18.0, true, false, 28, &orxrender::kHeronX2Camera},
      {42, 12, true, 18.0, true, false, 26, &orxrender::kHeronX2Camera},
      {41, 2, false, 0, false, false, 0, nullptr},
      {37, 0, false, 0, false, false, 0, nullptr},
      {256 + 19, 0, false, 0, false, false, 0, nullptr},  // the full lens type is compared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lensType) + "/" + std::to_string(c.variant));
    PredefineLensParamater p;
    EXPECT_EQ(ResolveLensPredefineParamater(p, c.lensType, c.variant), c.found);
    EXPECT_EQ(p.fisheyeParameter, c.parameter);
    EXPECT_EQ(p.fisheyeFlag1, c.flag1);
    EXPECT_EQ(p.fisheyeFlag2, c.flag2);
    EXPECT_EQ(p.gyroType, c.gyro);
    EXPECT_EQ(p.camera, c.camera);
    EXPECT_EQ(p.fisheyeIndex, c.found ? 1 : 0);
    // Takes the variant first and the lens type second, the reverse of
    // ResolveLensPredefineParamater. Both are ints, so a swap would still compile.
    EXPECT_EQ(ResolveFisheyeIndexByLensType(c.variant, c.lensType), c.found ? 1 : 0);
  }
}

TEST(LensPredefine, GyroTypes) {
  struct Case {
    std::string offset;
    std::string camera;
    int gyro;
    // Expected error lines in the order written; lines of other severities are filtered out before
    // the comparison.
    std::vector<std::string> errors;
  };
  // The name is a fallback for an empty or unreadable offset only: "2_1" logs two errors and then
  // gets 16 from the name, while a readable offset of type 37 stays at -1 although the same name
  // is given.
  const Case cases[] = {
      {DualOffset(41, 1520, 12), "", 26, {}},
      {RigOffset(41, 0), "Corvana Heron X2", 28, {}},
      {RigOffset(41, 12), "", 26, {}},
      {DualOffset(41, 1520, 0), "Corvana Heron X2", -1, {}},  // code 41 is no variant of 41
      {DualOffset(19, 1520), "Corvana Heron", 16, {}},  // the offset decides
      {"", "Corvana HeronR", 17, {"E SORREL's offset is empty!!! We could not judge GyroType!"}},
      {SingleOffset(34, 3040, 3040), "Corvana HeronR", 18, {}},
      {"", "Corvana Heron", 0, {}},
      {"", "Corvana Tern", 0, {}},
      {"", "Corvana Robin", 129, {}},
      {"", "Corvana QUILL 2", 50, {}},
      // Names whose lens types need a variant cannot tell alone.
      {"", "Corvana Heron X2", -1, {}},
      {"", "Corvana ZEPHYR", -1, {}},
      {"", "Unknown", -1, {}},
      {DualOffset(37, 1520), "Corvana Heron2", -1, {}},
      {"2_1", "Corvana Heron2", 16, {"E Invalid Offset.", "E Get LensType form Offset failed! offset:2_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera + " " + c.offset);
    LogLines capture;
    const int gyro = Func::ResolveGyroTypeByCameraName(c.offset, c.camera);
    // Take ends the capture before the checks, so their failure messages reach the real output and
    // the next row can start a new capture.
    const std::vector<std::string> lines = capture.Take();
    EXPECT_EQ(gyro, c.gyro);
    EXPECT_EQ(Only(lines, 'E'), c.errors);
  }

  EXPECT_EQ(Func::ResolveGyroTypeByCameraOffset(DualOffset(41, 1520, 1)), 26);
  EXPECT_EQ(Func::ResolveGyroTypeByCameraOffset(DualOffset(37, 1520)), -1);
  EXPECT_EQ(Func::ResolveCorvaCamera(DualOffset(41, 1520, 12)), &orxrender::kHeronX2Camera);
  EXPECT_EQ(Func::ResolveCorvaCamera(DualOffset(37, 1520)), nullptr);
  {
    LogLines capture;
    EXPECT_EQ(Func::ResolveCorvaCamera(""), nullptr);
    EXPECT_TRUE(capture.Take().empty());
  }
  // The shift binds tighter than the or, so the first argument is 263. The lens type is 297 and
  // still resolves as 41, unlike 256 + 19 in the table of the first lens test, which finds
  // nothing.
  EXPECT_EQ(ResolveCameraByLensType(0x1 << 8 | 0x7, 256 + 41), &orxrender::kHeronX2Camera);
  EXPECT_EQ(ResolveCameraByLensType(0, 37), nullptr);
}

TEST(LensPredefine, ShellAndFisheyeKinds) {
  const int shells[][2] = {{17, 1}, {27, 2}, {24, 3}, {29, 4}, {256 + 17, 1}, {19, 0}, {0, 0}};
  for (const auto& s : shells) EXPECT_EQ(ResolveShellTypeByLensType(s[0]), s[1]) << s[0];
  // There are three answers, so the result must not be used as a plain bool: -1, given for types
  // such as 33 and 0, would count as true.
  const int kinds[][2] = {{30, 1}, {32, 1}, {34, 0}, {35, 0}, {33, -1}, {0, -1}};
  for (const auto& k : kinds) EXPECT_EQ(IsFisheyeLensType(k[0]), k[1]) << k[0];
}

}  // namespace
