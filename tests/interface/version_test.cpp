// The version has one value everywhere: the header's BRELVIK_VERSION_* macros are the version of
// the CMake project (the one the installed package, the pkg-config file and the shared
// library's file name carry), and brelvik_version() spells them as "MAJOR.MINOR.PATCH".
#include <gtest/gtest.h>

#include <string>

#include "brelvik.h"

namespace {

TEST(Version, HeaderMacrosAreTheProjectVersion) {
  EXPECT_EQ(BRELVIK_VERSION_MAJOR, BRELVIK_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(BRELVIK_VERSION_MINOR, BRELVIK_PROJECT_VERSION_MINOR);
  EXPECT_EQ(BRELVIK_VERSION_PATCH, BRELVIK_PROJECT_VERSION_PATCH);
}

TEST(Version, StringIsTheProjectVersion) {
  const char *version = brelvik_version();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, BRELVIK_PROJECT_VERSION);
  EXPECT_EQ(std::string(version), std::to_string(BRELVIK_VERSION_MAJOR) + "." +
                                      std::to_string(BRELVIK_VERSION_MINOR) + "." +
                                      std::to_string(BRELVIK_VERSION_PATCH));
}

}  // namespace
