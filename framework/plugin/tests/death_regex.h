#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <regex>
#include <string>

namespace fw::test {

// What a death test's output must contain, as an ECMAScript regular expression where `.` also
// matches line ends (as in POSIX). GoogleTest's own expressions are POSIX on Linux but a small
// subset without brackets or line-spanning dots on Windows; this is one engine for both.
inline ::testing::Matcher<const std::string&> contains_regex(const char* pattern) {
    return ::testing::Truly([expression = std::regex(pattern)](const std::string& text) {
        std::string flat = text;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        std::replace(flat.begin(), flat.end(), '\r', ' ');
        return std::regex_search(flat, expression);
    });
}

}  // namespace fw::test
