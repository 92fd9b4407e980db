// Test support: the name of a table-driven test, taken from its row.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace installertest {

// Names a table's test by its row's name member.
struct RowName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

} // namespace installertest
