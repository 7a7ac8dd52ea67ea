#pragma once

// The payroll database's tables and the columns the updater reads and writes. The payroll
// application owns the database; these names are its own.
namespace talvo::tables {

inline constexpr const char* jtwj = "jtwj";  // allowance documents applied
inline constexpr const char* jtbt = "jtbt";  // allowance standard
inline constexpr const char* dab = "dab";    // personnel records
inline constexpr const char* gzbd = "gzbd";  // salary-change records

namespace col {
inline constexpr const char* 序号 = "序号";
inline constexpr const char* 姓名 = "姓名";
inline constexpr const char* 津贴 = "津贴";
inline constexpr const char* 合计 = "合计";
inline constexpr const char* 执行年月 = "执行年月";
inline constexpr const char* 执行文号 = "执行文号";
inline constexpr const char* 职务类别 = "职务类别";
inline constexpr const char* 职务 = "职务";
inline constexpr const char* 津贴金额 = "津贴金额";
inline constexpr const char* 变化原因 = "变化原因";
inline constexpr const char* 津贴补贴 = "津贴补贴";
inline constexpr const char* 岗位工资 = "岗位工资";
inline constexpr const char* 薪级工资 = "薪级工资";
inline constexpr const char* 月增资 = "月增资";
inline constexpr const char* 审批年月 = "审批年月";
}  // namespace col

// Field lists of the statements the run writes, in the order of their value arrays.
inline constexpr const char* jtwjFields = "执行年月,执行文号";
inline constexpr const char* jtbtFields = "执行年月,职务类别,职务,津贴金额";
inline constexpr const char* gzbdInsertFields =
    "序号,单位编号,所属单位,变化原因,执行年月,职务类别,职务,非领导,特殊岗位,级别,档次,岗位工资,"
    "薪级工资,教护,房贴,津贴补贴,特殊津贴1,特殊津贴2,特殊津贴3,边远津贴,合计,月增资,审批年月";
inline constexpr const char* gzbdAllowanceFields = "津贴补贴,合计 ";
inline constexpr const char* dabAllowanceFields = "津贴,合计";

}  // namespace talvo::tables
