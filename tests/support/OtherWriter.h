#pragma once

#include <string>

namespace talvo::test {

// Runs talvo-test-writer on a database file in a process of its own and returns its exit
// status: 0 it saved a row into jtwj, 5 the file was busy, 1 another failure.
int writeFromAnotherProcess(const std::string& databasePath);

}  // namespace talvo::test
