// Names parameterized tests after the `name` member of their case.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& case_info) const
    {
        return case_info.param.name;
    }
};
