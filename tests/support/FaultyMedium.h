#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/os/Medium.h"

namespace talvo::test {

// The medium as a test wants it for as long as it lives: each call goes to the test's function
// where one is set, else to the real medium.
class FaultyMedium {
  public:
    std::function<int(int fd)> sync;
    std::function<int(const std::string& from, const std::string& to)> renameNoReplace;

    FaultyMedium();
    ~FaultyMedium();
    FaultyMedium(const FaultyMedium&) = delete;
    FaultyMedium& operator=(const FaultyMedium&) = delete;
};

}  // namespace talvo::test
