#pragma once

#include <array>

#include "RunContext.h"

namespace talvo::update {

inline constexpr const char* effectiveMonth = "2010.07";
inline constexpr const char* documentNumber = "rize[2011]01z";
inline constexpr const char* allowanceReason = "津贴补贴";

struct StandardRow {
    const char* category;
    const char* position;
    const char* amount;  // empty: no amount for this position
};

// The monthly allowance per job category and position, effective from 2010.07. Each category
// ends with its trainee period, which has no amount.
inline constexpr std::array<StandardRow, 19> allowanceStandard = {{
    {"公务员", "省部级", ""},      {"公务员", "副省部级", ""},
    {"公务员", "厅局级", ""},      {"公务员", "副厅局级", "1470"},
    {"公务员", "县处级", "1370"},  {"公务员", "副县处级", "1250"},
    {"公务员", "乡科级", "1080"},  {"公务员", "副乡科级", "1000"},
    {"公务员", "科员", "950"},     {"公务员", "办事员", "910"},
    {"公务员", "试用期", ""},      {"机关技工", "高级技师", "1050"},
    {"机关技工", "技师", "1030"},  {"机关技工", "高级工", "950"},
    {"机关技工", "中级工", "920"}, {"机关技工", "初级工", "900"},
    {"机关技工", "学徒期", ""},    {"机关普工", "普工", "890"},
    {"机关普工", "熟练期", ""},
}};

// Replaces the document row of 2010.07 and appends the 19 standard rows.
void writeDocumentAndStandard(RunContext& run);

}  // namespace talvo::update
