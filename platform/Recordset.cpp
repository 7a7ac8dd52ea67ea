#include "Recordset.h"

#include <cmath>

#include "AsciiText.h"
#include "RuntimeError.h"

namespace talvo {

using Kind = Variant::Kind;

namespace {

RuntimeError noCurrentRecord() {
    return RuntimeError(RuntimeError::NoCurrentRecord,
                        "BOF 或 EOF 中有一个是“真”，或者当前记录已被删除");
}

int64_t packDate(const DateTime& d) {
    return (int64_t(d.year) << 40) | (int64_t(d.month) << 32) | (int64_t(d.day) << 24) |
           (int64_t(d.hour) << 16) | (int64_t(d.minute) << 8) | int64_t(d.second);
}

DateTime unpackDate(int64_t p) {
    return {int(p >> 40),          int((p >> 32) & 0xFF), int((p >> 24) & 0xFF),
            int((p >> 16) & 0xFF), int((p >> 8) & 0xFF),  int(p & 0xFF)};
}

}  // namespace

bool Recordset::holdsReal(const Cell& cell) {
    switch (cell.kind) {
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
            return true;
        case Kind::Decimal:
            return cell.length != wholeDecimal;
        default:
            return false;
    }
}

size_t ColumnNames::FoldedHash::operator()(std::string_view name) const {
    size_t hash = 14695981039346656037ull;  // FNV-1a over the ASCII-lowercased bytes
    for (char c : name) {
        hash ^= static_cast<unsigned char>(asciiLower(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool ColumnNames::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return equalIgnoringAsciiCase(a, b);
}

ColumnNames::ColumnNames(std::vector<std::string> names) : names_(std::move(names)) {
    for (size_t c = 0; c < names_.size(); ++c)
        positions_.try_emplace(names_[c], c);  // the first of equal names wins
}

std::optional<size_t> ColumnNames::find(std::string_view name) const {
    auto it = positions_.find(name);
    return it == positions_.end() ? std::nullopt : std::optional<size_t>(it->second);
}

Recordset::Recordset(std::shared_ptr<const ColumnNames> columns)
    : data_(std::make_shared<Data>(Data{std::move(columns), {}, {}})) {
    // Room for a first row: most queries of the run answer one or two.
    data_->cells.reserve(data_->columns->size());
    data_->arena.reserve(16 * data_->columns->size());
}

void Recordset::add(Kind kind, int64_t integer) {
    Cell cell{kind, 0, {}};
    cell.integer = integer;
    data_->cells.push_back(cell);
}

void Recordset::addReal(Kind kind, double value) {
    Cell cell{kind, 0, {}};
    cell.real = value;
    data_->cells.push_back(cell);
}

void Recordset::addWholeDecimal(int64_t value) {
    Cell cell{Kind::Decimal, wholeDecimal, {}};
    cell.integer = value;
    data_->cells.push_back(cell);
}

void Recordset::addText(std::string_view text) {
    Cell cell{Kind::String, static_cast<uint32_t>(text.size()), {}};
    cell.offset = data_->arena.size();
    data_->arena.append(text);
    data_->cells.push_back(cell);
}

void Recordset::addDate(const DateTime& date) {
    add(Kind::Date, packDate(date));
}

long Recordset::RecordCount() const {
    size_t columns = data_ ? data_->columns->size() : 0;
    return columns ? static_cast<long>(data_->cells.size() / columns) : 0;
}

void Recordset::MoveLast() {
    long rows = RecordCount();
    position_ = rows ? static_cast<size_t>(rows - 1) : 0;
}

void Recordset::MoveNext() {
    if (Eof())
        throw noCurrentRecord();
    ++position_;
}

Variant Recordset::Fields(std::string_view name) const {
    std::optional<size_t> column = data_ ? data_->columns->find(name) : std::nullopt;
    if (!column)
        throw RuntimeError(RuntimeError::ItemNotFound,
                           "在对应所需名称或序数的集合中，未找到项目：" + std::string(name));
    if (Eof())
        throw noCurrentRecord();
    const Cell& cell = data_->cells[position_ * data_->columns->size() + *column];
    if (holdsReal(cell) && !std::isfinite(cell.real))
        throw RuntimeError(RuntimeError::Overflow, "溢出：字段“" + (*data_->columns)[*column] +
                                                       "”的值（" +
                                                       (std::isnan(cell.real) ? "NaN"
                                                        : cell.real < 0       ? "-inf"
                                                                              : "inf") +
                                                       "）不是有限的数");
    return value(cell);
}

Variant Recordset::value(const Cell& cell) const {
    switch (cell.kind) {
        case Kind::Null:
            return Variant::null();
        case Kind::String:
            return Variant(std::string_view(data_->arena).substr(cell.offset, cell.length));
        case Kind::Integer:
            return Variant::integer(static_cast<int16_t>(cell.integer));
        case Kind::Long:
            return Variant::longValue(static_cast<int32_t>(cell.integer));
        case Kind::Byte:
            return Variant::byte(static_cast<uint8_t>(cell.integer));
        case Kind::Boolean:
            return Variant(cell.integer != 0);
        case Kind::Single:
            return Variant::single(static_cast<float>(cell.real));
        case Kind::Double:
            return Variant::doubleValue(cell.real);
        case Kind::Currency:
            return Variant::currency(cell.real);
        case Kind::Decimal:
            return cell.length == wholeDecimal ? Variant::decimalInteger(cell.integer)
                                               : Variant::decimal(cell.real);
        case Kind::Date:
            return Variant(unpackDate(cell.integer));
        case Kind::Empty:
            return Variant();
    }
    return Variant();
}

}  // namespace talvo
