#pragma once

namespace talvo::captions {

// The program's own words, as the window shows them and talvo-cli prints them.
inline constexpr const char* programTitle = "澄岚市机关单位津贴更新专用";
inline constexpr const char* regionNotice =
    "    本程序只适用于澄岚市机关人员的津贴更新，其它地区其它单位请不要使用，以免造成工资额发生"
    "变化！";
inline constexpr const char* documentNotice =
    "    2010年7月执行的rize[2011]01z文,请核对是否是执行单位";
// Said when memory runs out outside a run (a run says what the database holds).
inline constexpr const char* outOfMemory =
    "内存不足，本程序无法继续运行。请关闭其它程序后再运行本程序。";
inline constexpr const char* missingDatabaseNotice = "请把该津贴更新程序放在U盘工资目录下再运行！";
// The status label's caption in the window's design has six full stops; the run replaces it
// with its own status, which has seven (update::standardStatus).
inline constexpr const char* designStatus = "正在更新津贴标准......";

}  // namespace talvo::captions
