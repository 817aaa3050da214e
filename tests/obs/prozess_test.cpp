#include "obs/prozess.h"

#include <gtest/gtest.h>

#include <vector>

#include "plattform/oberflaeche.h"

namespace quorva::obs {
namespace {

TEST(Links, NurSichereAdressen) {
  std::vector<std::string> geoeffnet;
  auto alt = plattform::linkOeffner;
  plattform::linkOeffner = [&](const std::string& url) -> Ergebnis<> {
    geoeffnet.push_back(url);
    return {};
  };
  for (const char* a : {"https://obsproject.com/download", "http://obsproject.com", "HTTPS://obsproject.com",
                        "https:/x", " https://x", "file:///etc/passwd", ""})
    linkOeffner(a);
  plattform::linkOeffner = alt;
  EXPECT_EQ(geoeffnet, std::vector<std::string>{"https://obsproject.com/download"});
}

}  // namespace
}  // namespace quorva::obs
