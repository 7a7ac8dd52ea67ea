#include "AllowanceCalculation.h"

#include "db/ModSQL.h"
#include "db/PayrollTables.h"

namespace talvo::update {

namespace col = tables::col;

namespace {

std::string trimmedText(const Recordset& record, const char* column) {
    return trimSpaces(record.Fields(column).toText());
}

// A money field's amount; a Null counts as 0.
double amountOrZero(const Recordset& record, const char* column) {
    return numericValue(ModSQL::NullToDefault(record.Fields(column), Variant::integer(0)).toText());
}

}  // namespace

Classification classificationRead(const Recordset& source) {
    return {trimmedText(source, col::职务类别), trimmedText(source, col::职务)};
}

std::string positionFallback(const std::string& category, const std::string& position) {
    if (!position.empty())
        return position;
    if (category == "公务员")
        return "试用期";
    if (category == "机关技工")
        return "学徒期";
    if (category == "机关普工")
        return "熟练期";
    return position;
}

std::string standardAmountLookup(Connection& connection, const std::string& category,
                                 const std::string& lookupPosition, const char* orderingTail) {
    Recordset standard = connection.Execute(SqlText("select * from jtbt where 职务类别=")
                                                .appendQuoted(category)
                                                .append(" and 职务=")
                                                .appendQuoted(lookupPosition)
                                                .append(orderingTail));
    if (standard.RecordCount() < 1)
        return {};
    standard.MoveLast();
    return standard.Fields(col::津贴金额).toText();
}

bool changeTest(const std::string& standardAmount) {
    return numericValue(standardAmount) != 0;
}

Recomputation totalRecomputation(const Recordset& source, const std::string& standardAmount) {
    double oldTotal = numericValue(source.Fields(col::合计).toText());
    double oldAllowance = amountOrZero(source, col::津贴补贴);
    double otherPay = moneyValue(oldTotal - oldAllowance);
    double postSalary = amountOrZero(source, col::岗位工资);
    double scalePay = amountOrZero(source, col::薪级工资);
    double basePay = moneyValue(scalePay + postSalary);
    double newAmount = numericValue(standardAmount);
    return {standardAmount, moneyText(newAmount + otherPay),
            moneyText((newAmount + otherPay) - basePay), oldAllowance};
}

bool changesRecord(const Recordset& source, const Recomputation& r) {
    Variant allowance = source.Fields(col::津贴补贴);
    Variant total = source.Fields(col::合计);
    if (allowance.isNull() || total.isNull())
        return true;
    return numericValue(allowance.toText()) != numericValue(r.newAllowance) ||
           numericValue(total.toText()) != numericValue(r.newTotal);
}

std::string monthlyIncrease(double newAmount, double oldAllowance) {
    return moneyText(newAmount - oldAllowance);
}

}  // namespace talvo::update
