// What the benchmarks print of a series of measurements: its median and its spread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct Stats {
    double median;
    double low;
    double high;
};

// The median, smallest and largest of the values; -1 for each when there are none.
inline Stats stats(std::vector<double> values)
{
    if (values.empty())
        return { -1, -1, -1 };
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values.front(), values.back() };
}
