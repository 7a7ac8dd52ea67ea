/*
 * Builds the payroll setup tests run in: a temporary folder whose "stick" subfolder is mounted as
 * a faked USB stick, the payroll folder inside it, a probe installed for the folder's life and, if
 * asked, a sample database. RawDatabase opens a file with SQLite and keys it, and its exec and
 * rows turn errors into runtime_error with the SQL appended. insertChangeRecordSql writes a gzbd
 * insert as text.
 */
#include "PayrollFolder.h"

#include <sqlite3.h>

#include <stdexcept>

#include "db/ModMainpub.h"
#include "db/PayrollProfile.h"
#include "tools/PayrollDatabase.h"

namespace talvo::test {

// Members are destroyed in reverse order, so raw_ and the probe installation go before the
// temporary folder is removed.
PayrollFolder::PayrollFolder(bool withDatabase) : probe_(std::make_shared<FakeSystemProbe>()) {
    std::string stick = temp_ / "stick";
    native_ = stick + "/工资";
    std::filesystem::create_directories(native_);
    probe_->addMount("/dev/vda1", "/", "ext4");
    probe_->addUsbStick(stick);
    // The probe reports the program as lying inside the payroll folder on the stick.
    probe_->executable = native_ + "/talvo";
    installation_ = std::make_unique<ProbeInstallation>(probe_);
    if (withDatabase)
        sample::NewPayrollDatabase(databasePath(), ModMainpub::databasePassword);
}

// The connection opens on first use and is kept for every later call.
const RawDatabase& PayrollFolder::raw() const {
    if (!raw_)
        raw_ = std::make_unique<RawDatabase>(databasePath(), ModMainpub::databasePassword);
    return *raw_;
}

void PayrollFolder::exec(const std::string& sql) const {
    raw().exec(sql);
}

std::vector<std::string> PayrollFolder::rows(const std::string& sql) const {
    return raw().rows(sql);
}

std::string PayrollFolder::value(const std::string& sql) const {
    auto r = rows(sql);
    // Only the first row is returned; "<no row>" stands for an empty result, so a comparison with
    // an expected value fails visibly.
    return r.empty() ? "<no row>" : r.front();
}

RawDatabase::RawDatabase(const std::string& path, const std::string& key) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // db_ takes the handle before the check, so a handle sqlite3_open_v2 returns together with an
    // error is still held when the throw happens.
    db_.reset(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    // The key is applied right after opening, before any statement reads the file.
    keyPayrollFile(db, key);
}

void RawDatabase::exec(const std::string& sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

std::vector<std::string> RawDatabase::rows(const std::string& sql) const {
    std::vector<std::string> result;
    // Columns are joined with "|" and NULL becomes "<NULL>": values 1 and NULL give "1|<NULL>".
    // Returning 0 lets sqlite3_exec go on to the next row.
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i)
            row += (i ? "|" : "") + std::string(values[i] ? values[i] : "<NULL>");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), collect, &result, &message) != SQLITE_OK) {
        std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
    return result;
}

// "<NULL>" maps back to SQL NULL, so rows() output can be fed in again, and quotes are doubled:
// O'x becomes 'O''x'.
static std::string literal(const std::string& text) {
    if (text == "<NULL>")
        return "NULL";
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Fixed texts fill the columns a ChangeRecord has no field for. The month goes in twice, once
// through literal and once written straight between quotes for the last column.
std::string insertChangeRecordSql(const ChangeRecord& r) {
    return "INSERT INTO gzbd "
           "(序号,单位编号,所属单位,变化原因,执行年月,职务类别,职务,非领导,特殊岗位,级别,档次,"
           "岗位工资,薪级工资,教护,房贴,津贴补贴,特殊津贴1,特殊津贴2,特殊津贴3,边远津贴,合计,"
           "月增资,审批年月) VALUES (" +
           literal(r.key) + "," + literal(r.unitCode) + "," + literal(r.unitName) + "," +
           literal(r.reason) + "," + literal(r.month) + "," + literal(r.category) + "," +
           literal(r.position) + ",'','','十九级','3'," + literal(r.postSalary) + "," +
           literal(r.scalePay) + ",'0','150'," + literal(r.allowance) + ",'0','0','0','0'," +
           literal(r.total) + ",'0.00','" + r.month + "')";
}

}  // namespace talvo::test
