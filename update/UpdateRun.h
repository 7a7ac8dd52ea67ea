#pragma once

#include "RunView.h"
#include "platform/Connection.h"

namespace talvo::update {

inline constexpr const char* standardStatus = "正在更新津贴标准.......";
inline constexpr const char* finishedStatus = "津贴更新完毕，请检查！";

struct RunSummary {
    long persons = 0;
    long recordsAdded = 0;
    long recordsCorrected = 0;
    long personsWithoutStandard = 0;  // no 2010.07 record could be made for want of an amount
};

// The whole allowance update, as one press of the button runs it: the document and the
// standard, then every person of dab in order of 序号. The run is one transaction; the document
// and standard are one unit and each person is one. When a statement fails, its unit is rolled
// back, the units before it are kept, and the error is raised with a line that says what was
// saved.
RunSummary runUpdate(Connection& connection, RunView& view);

}  // namespace talvo::update
