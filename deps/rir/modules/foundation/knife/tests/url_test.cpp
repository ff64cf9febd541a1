/*
 * Feeds literal addresses to knife::Url and compares the parsed fields with expected values. The
 * first test walks a table that covers default ports, user info, query, fragment and malformed
 * texts. The second takes port numbers beyond the 16-bit range and odd spellings, where validity
 * and the number are what count.
 */
#include "knifebase/Url.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  const char* text;
  bool valid;
  const char* scheme;
  const char* userInfo;
  const char* host;
  uint16_t port;
  const char* path;
  const char* query;
  const char* fragment;
  const char* target;
};

TEST(UrlTest, ParsesTable) {
  const UrlCase cases[] = {
      {"http://example.com", true, "http", "", "example.com", 80, "/", "", "", "/"},
      {"HTTPS://Example.com", true, "HTTPS", "", "Example.com", 443, "/", "", "", "/"},
      {"HTTP://h", true, "HTTP", "", "h", 80, "/", "", "", "/"},
      {"https://u:pw@host:8443/a/b?x=1&y=2#top", true, "https", "u:pw", "host", 8443, "/a/b",
       "x=1&y=2", "top", "/a/b?x=1&y=2#top"},
      {"http://h/p#frag?notquery", true, "http", "", "h", 80, "/p", "", "frag?notquery",
       "/p#frag?notquery"},
      {"http://h/p?q", true, "http", "", "h", 80, "/p", "q", "", "/p?q"},
      {"http://a@b@c/", true, "http", "a", "b@c", 80, "/", "", "", "/"},
      {"http://h:65535/", true, "http", "", "h", 65535, "/", "", "", "/"},
      {"http://h:8080x/", true, "http", "", "h", 8080, "/", "", "", "/"},
      {"http://h:/", true, "http", "", "h", 80, "/", "", "", "/"},
      {"http://user@/x", false, "http", "user", "", 80, "/x", "", "", "/x"},
      {"http://", false, "http", "", "", 80, "/", "", "", "/"},
      {"file:///c/x.jpg", false, "file", "", "", 0, "", "", "", ""},
      {"http:/h/x", false, "http", "", "", 0, "", "", "", ""},
      {"no-colon", false, "", "", "", 0, "", "", "", ""},
  };
  for (const UrlCase& c : cases) {
    knife::Url url(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(url.url, c.text);
    EXPECT_EQ(url.valid, c.valid);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.userInfo, c.userInfo);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.query, c.query);
    EXPECT_EQ(url.fragment, c.fragment);
    EXPECT_EQ(url.requestTarget, c.target);
  }
}

// 65536 cut to 16 bits would be 0, and 4294967297 cut to 32 bits would be 1; both would pass for
// ordinary numbers if the range were checked after narrowing.
TEST(UrlTest, PortOutsideTheRangeIsRejectedNotWrapped) {
  for (const char* text : {"http://h:65536/", "http://h:70000/", "http://h:4294967297/",
                           "http://h:-1/", "http://h:abc/", "http://h:99999999999999999999/"}) {
    EXPECT_FALSE(knife::Url(text).valid) << text;
  }
  // A space and a plus sign before the digits are accepted, so " +81" reads as 81.
  EXPECT_TRUE(knife::Url("http://h: +81/").valid);
  EXPECT_EQ(knife::Url("http://h: +81/").port, 81);
}

}  // namespace
