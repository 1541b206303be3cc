// The rows of the colour tests' tables: a row prints as its name when its case fails, and its
// name (ASCII) names the case.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// In each test file's own unnamed namespace, beside its row types, where a failing case looks
// for PrintTo.
namespace {

template <typename Row>
requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

} // namespace
