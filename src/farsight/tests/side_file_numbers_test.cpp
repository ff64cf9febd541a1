// Numbers of the side files' JSON form outside the range of the field that
// takes them (a time of 1e60, an identifier past 32 bits): the file is
// refused with the reader's reason, never converted into some other number.
#include <gtest/gtest.h>

#include <string>

#include "farsight/model/tracks_model_serializer.h"

namespace atelier {
namespace {

std::string sideFile(const std::string& ti, const std::string& tsc, const std::string& st, const std::string& et,
                     const std::string& t, const std::string& o0) {
  return "{\"sequences\":[{\"ti\":" + ti + ",\"tn\":\"\",\"tsc\":" + tsc + ",\"st\":" + st + ",\"et\":" + et +
         ",\"ss\":[{\"t\":" + t + ",\"o\":[" + o0 + ",0,0,1]}]}]}";
}

TEST(FarsightSideFileNumbers, OutOfRangeNumbersRefuseTheFile) {
  const struct {
    const char* what;
    std::string text;
    bool read;
  } cases[] = {
      {"in range", sideFile("10000", "1", "0", "900", "5", "0"), true},
      {"largest times", sideFile("-2147483648", "2147483647", "-9223372036854775808", "9223372036854775807", "0", "0"),
       true},
      {"a time written as a decimal", sideFile("1", "1", "0", "900", "5.0", "0.5"), true},
      {"state time 1e60", sideFile("1", "1", "0", "900", "1e60", "0"), false},
      {"start time 1e60", sideFile("1", "1", "1e60", "900", "5", "0"), false},
      {"end time -1e60", sideFile("1", "1", "0", "-1e60", "5", "0"), false},
      {"end time 2^63", sideFile("1", "1", "0", "9223372036854775808", "5", "0"), false},
      {"state time 2^63 as a decimal", sideFile("1", "1", "0", "900", "9223372036854775808.0", "0"), false},
      {"identifier past 32 bits", sideFile("4294967296", "1", "0", "900", "5", "0"), false},
      {"state count below 32 bits", sideFile("1", "-2147483649", "0", "900", "5", "0"), false},
      {"identifier 1e10 as a decimal", sideFile("1e10", "1", "0", "900", "5", "0"), false},
      {"orientation 1e60", sideFile("1", "1", "0", "900", "5", "1e60"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackList tracks;
    std::string error;
    EXPECT_EQ(DetectedObjectsSerializer::parseSequences(c.text, tracks, error), c.read) << error;
    if (!c.read) { EXPECT_NE(error.find("out of range"), std::string::npos) << error; }
  }
}

}  // namespace
}  // namespace atelier
