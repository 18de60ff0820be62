// Names the instances of a parameterised test after their cases' Name member, as a
// test's name is printed and filtered (so Name is a C identifier):
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::ValuesIn(CASES), CaseName{});
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case> &Info) const {
    return std::string(Info.param.Name);
  }
};
