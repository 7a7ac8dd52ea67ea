#pragma once

#include <cstddef>

// The columns of the report's "明细" sheet, in order: where the workbook writes a person's cells
// and where a reader finds them.
namespace talvo::update::detailColumn {

enum : std::size_t {
    Key,
    Name,
    UnitCode,
    UnitName,
    Category,
    Position,
    StandardAmount,
    Action,
    AllowanceBefore,
    AllowanceAfter,
    AllowanceChange,
    TotalBefore,
    TotalAfter,
    TotalChange,
    LaterChanged,
    AllowanceDown,
    Saved,
    DabMark,
    AllowanceWritten,
    TotalWritten,
    Count
};

}  // namespace talvo::update::detailColumn
