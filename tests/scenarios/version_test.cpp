// isr --version names the module build: its git revision and the XIP module's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

TEST(IsrVersion, NamesTheRevisionAndTheXipModuleSize) {
  FILE *Out = popen((std::string(ISR_TOOL) + " --version").c_str(), "r");
  ASSERT_NE(Out, nullptr);
  char Line[256] = {};
  ASSERT_NE(fgets(Line, sizeof(Line), Out), nullptr);
  EXPECT_EQ(pclose(Out), 0);
  EXPECT_TRUE(std::regex_search(Line, std::regex("module [0-9a-f]+(-dirty)?, XIP module [0-9]+ bytes of flash")))
      << Line;
}

}  // namespace
