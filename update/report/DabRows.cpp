/*
 * Reads dab rows for the report by rowid, each query run with the connection's statement log taken
 * off by Unlogged for its duration and restored afterwards, even when the query throws. Every
 * column except the rowid is cast to text in SQL, so reading a row turns each cell into its stored
 * text, with Null as empty. The batch read builds one "in" list, then puts the rows found back in
 * the order of the rowids asked for. A slot whose rowid is 0 or matches no row stays a default
 * DabRow with found false.
 */
#include "DabRows.h"

#include <functional>
#include <string_view>
#include <unordered_map>

namespace talvo::update {

namespace {

// Takes the statement log off the connection for one internal query.
class Unlogged {
  public:
    explicit Unlogged(Connection& connection)
        : connection_(connection), log_(connection.statementLog()) {
        // The log is moved back in by the destructor, so an exception from the query still
        // restores it.
        connection_.setStatementLog({});
    }
    ~Unlogged() { connection_.setStatementLog(std::move(log_)); }
    Unlogged(const Unlogged&) = delete;
    Unlogged& operator=(const Unlogged&) = delete;

  private:
    Connection& connection_;
    std::function<void(std::string_view)> log_;
};

}  // namespace

Recordset dabRowidsInRunOrder(Connection& connection) {
    Unlogged unlogged(connection);
    return connection.Execute(SqlText("select rowid as 行号 from dab order by 序号"));
}

namespace {

// Every column as its stored text: no stored value can make the reading fail.
constexpr const char* dabRowColumns =
    "select rowid as 行号, cast(序号 as text) as 序号, cast(姓名 as text) as 姓名, "
    "cast(单位编号 as text) as 单位编号, cast(所属单位 as text) as 所属单位, "
    "cast(津贴 as text) as 津贴, cast(合计 as text) as 合计 from dab";

}  // namespace

// Declared ahead because readDabRow and readDabRows use them before their definitions.
std::int64_t rowidAt(const Recordset& rows);
DabRow dabRowAt(const Recordset& rows);

DabRow readDabRow(Connection& connection, std::int64_t rowid) {
    Unlogged unlogged(connection);
    Recordset rows =
        connection.Execute(SqlText(dabRowColumns).append(" where rowid=").appendNumber(rowid));
    if (rows.RecordCount() == 0)
        return DabRow{};
    rows.MoveFirst();
    return dabRowAt(rows);
}

std::vector<DabRow> readDabRows(Connection& connection, const std::vector<std::int64_t>& rowids) {
    std::vector<DabRow> rows(rowids.size());
    SqlText query = SqlText(dabRowColumns).append(" where rowid in (");
    bool first = true;
    for (std::int64_t rowid : rowids) {
        // Skipped ids keep their default slot; e.g. rowids {7, 0, 3} send "in (7,3)" and leave
        // rows[1] not found.
        if (rowid == 0)
            continue;
        // Bound as numbers: a text value would not be matched through the rowid.
        query.append(first ? "" : ",").appendNumber(rowid);
        first = false;
    }
    // No id to read: no query is sent and every slot stays not found.
    if (first)
        return rows;
    Unlogged unlogged(connection);
    Recordset found = connection.Execute(query.append(")"));
    // Rows come back in the engine's order; the map places each at the index of its requested
    // rowid.
    std::unordered_map<std::int64_t, DabRow> byRowid;
    for (found.MoveFirst(); !found.Eof(); found.MoveNext())
        byRowid.emplace(rowidAt(found), dabRowAt(found));
    for (size_t i = 0; i < rowids.size(); ++i)
        if (auto at = byRowid.find(rowids[i]); at != byRowid.end())
            rows[i] = at->second;
    return rows;
}

std::int64_t rowidAt(const Recordset& rows) {
    return std::stoll(rows.Fields("行号").toText());
}

DabRow dabRowAt(const Recordset& rows) {
    DabRow row;
    row.found = true;
    row.key = storedText(rows, "序号");
    row.name = storedText(rows, "姓名");
    row.unitCode = storedText(rows, "单位编号");
    row.unitName = storedText(rows, "所属单位");
    row.allowance = storedText(rows, "津贴");
    row.total = storedText(rows, "合计");
    return row;
}

std::string storedText(const Recordset& rows, const char* column) {
    Variant value = rows.Fields(column);
    return value.isNull() ? std::string() : value.toText();
}

}  // namespace talvo::update
