/*
 * Works out, for one salary-change record, which allowance standard applies and what the record's
 * new allowance and totals become. A person's gzbd rows are read on one side of the effective
 * month. Each row's category and position, with an empty position taken as the category's trainee
 * period, select the latest jtbt standard row. A nonzero amount is then turned into the new
 * allowance, total and allowance sum. Overflow errors from reading or recomputing are raised again
 * with text that names the fields involved.
 */
#include "AllowanceCalculation.h"

#include "AllowanceStandard.h"
#include "db/ModSQL.h"
#include "db/PayrollTables.h"

namespace talvo::update {

namespace col = tables::col;

namespace {

std::string trimmedText(const Recordset& record, const char* column) {
    return trimSpaces(record.Fields(column).toText());
}

// The message says that `what` exceeded the range of numbers.
RuntimeError overflowIn(const std::string& what) {
    return RuntimeError(RuntimeError::Overflow, "溢出：" + what + "超出了数的范围");
}

// The numeric value of a field's text. A Null is invalid use of Null unless the field counts
// it as 0; either error names the field.
double amountIn(const Recordset& record, const char* column, bool nullCountsAsZero) {
    Variant value = record.Fields(column);
    // A Null total must raise an error, while a Null allowance or pay counts as 0 (see
    // totalRecomputation).
    if (value.isNull()) {
        if (nullCountsAsZero)
            return 0;
        throw RuntimeError(RuntimeError::InvalidUseOfNull,
                           std::string("无效使用 Null：字段“") + column + "”没有值");
    }
    std::string text = value.toText();
    try {
        return numericValue(text);
    } catch (const RuntimeError& error) {
        // Only overflow is reworded to name the field; every other error passes through unchanged.
        if (error.number() != RuntimeError::Overflow)
            throw;
        throw overflowIn(std::string("字段“") + column + "”的值“" + text + "”");
    }
}

}  // namespace

Recordset changeRecords(Connection& connection, const std::string& personKey,
                        const char* monthComparison) {
    try {
        return connection.Execute(SqlText("select * from gzbd where 序号=")
                                      .appendQuoted(personKey)
                                      .append(" and 执行年月")
                                      .append(monthComparison)
                                      .appendQuoted(effectiveMonth)
                                      .append(" order by 执行年月,val(合计)"));
    } catch (const RuntimeError& error) {
        // val() of the order is the query's only reading of a number.
        if (error.number() != RuntimeError::Overflow)
            throw;
        // The error keeps its number and gains the field name, so callers can still tell it is an
        // overflow.
        throw error.withText(error.text() + "（字段“合计”）");
    }
}

Classification classificationRead(const Recordset& source) {
    return {trimmedText(source, col::职务类别), trimmedText(source, col::职务)};
}

std::string positionFallback(const std::string& category, const std::string& position) {
    // A non-empty position is used as stored. An empty one in a category other than the three
    // listed stays empty, and the lookup then searches for an empty 职务.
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
    // No matching row gives "", which callers treat through hasStandardAmount.
    if (standard.RecordCount() < 1)
        return {};
    // The last row in the tail's order is taken: the latest 执行年月, and with
    // effectiveMonthLookupTail the largest 津贴金额 within that month.
    standard.MoveLast();
    return standard.Fields(col::津贴金额).toText();
}

bool hasStandardAmount(const std::string& standardAmount) {
    // A standard row stored with an amount of 0 counts the same as having no amount, so the record
    // is left unchanged.
    return numericValue(standardAmount) != 0;
}

Recomputation totalRecomputation(const Recordset& source, const std::string& standardAmount) {
    // Only a Null 合计 raises an error; the other three fields count Null as 0.
    double oldTotal = amountIn(source, col::合计, false);
    double oldAllowance = amountIn(source, col::津贴补贴, true);
    double postSalary = amountIn(source, col::岗位工资, true);
    double scalePay = amountIn(source, col::薪级工资, true);
    double newAmount = numericValue(standardAmount);
    try {
        // Example: 合计 3000, 津贴补贴 900, 岗位工资 1200, 薪级工资 600 and standard 1470 give other pay 2100
        // and base pay 1800. The new total is 3570 and the allowance sum is 1770.
        double otherPay = moneyValue(oldTotal - oldAllowance);
        double basePay = moneyValue(scalePay + postSalary);
        return {standardAmount, moneyText(newAmount + otherPay),
                moneyText((newAmount + otherPay) - basePay), oldAllowance};
    } catch (const RuntimeError& error) {
        if (error.number() != RuntimeError::Overflow)
            throw;
        throw overflowIn("由字段“合计”“津贴补贴”“岗位工资”“薪级工资”重算的金额");
    }
}

bool changesRecord(const Recordset& source, const Recomputation& r) {
    Variant allowance = source.Fields(col::津贴补贴);
    Variant total = source.Fields(col::合计);
    // A Null in either field always counts as a change, because writing puts a value there.
    if (allowance.isNull() || total.isNull())
        return true;
    // Values are compared numerically, so "950" and "950.00" do not count as a change.
    return numericValue(allowance.toText()) != numericValue(r.newAllowance) ||
           numericValue(total.toText()) != numericValue(r.newTotal);
}

// Example: a new amount of 1470 over an old allowance of 900 gives a monthly increase of "570" as
// money text.
std::string monthlyIncrease(double newAmount, double oldAllowance) {
    return moneyText(newAmount - oldAllowance);
}

}  // namespace talvo::update
