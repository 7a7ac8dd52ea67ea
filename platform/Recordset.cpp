/*
 * Stores a query's rows as one flat vector of 16-byte cells, filled through the add methods in
 * column order, row after row. Texts and blobs are copied into one arena string and referred to by
 * offset and size. Column names are looked up without regard to ASCII case through a map whose
 * hash and equality both fold case. A cursor position picks the row. Fields turns the chosen cell
 * into a Variant, casting integers down to the width of their kind.
 */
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

}  // namespace

// Tells which cells use the union's real member, so Fields tests only those for non-finite values;
// a whole Decimal holds an integer and is never tested.
bool Recordset::holdsReal(const Cell& cell) {
    switch (cell.kind) {
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
            return true;
        case Kind::Decimal:
            return !cell.wholeDecimal;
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

// The is_transparent tags on the hash and the equality let a string_view be looked up without
// building a std::string.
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
    // The size is zero and the integer member is set; a Null cell stores 0, which value never
    // reads.
    Cell cell{kind, false, 0, {}};
    cell.integer = integer;
    data_->cells.push_back(cell);
}

void Recordset::addReal(Kind kind, double value) {
    Cell cell{kind, false, 0, {}};
    cell.real = value;
    data_->cells.push_back(cell);
}

void Recordset::addWholeDecimal(int64_t value) {
    Cell cell{Kind::Decimal, true, 0, {}};
    cell.integer = value;
    data_->cells.push_back(cell);
}

void Recordset::addBytes(Kind kind, std::string_view bytes) {
    Cell cell{kind, false, static_cast<uint32_t>(bytes.size()), {}};
    // The offset indexes the arena rather than pointing into it, so it stays valid when a later
    // append reallocates the arena.
    cell.offset = data_->arena.size();
    data_->arena.append(bytes);
    data_->cells.push_back(cell);
}

void Recordset::addText(std::string_view text) {
    addBytes(Kind::String, text);
}

void Recordset::addBlob(std::string_view bytes) {
    addBytes(Kind::Blob, bytes);
}

long Recordset::RecordCount() const {
    size_t columns = data_ ? data_->columns->size() : 0;
    // Cell count divided by column count, so a partly filled last row is not counted: 7 cells over
    // 3 columns give 2 rows. With no data or no columns the count is 0.
    return columns ? static_cast<long>(data_->cells.size() / columns) : 0;
}

void Recordset::MoveLast() {
    long rows = RecordCount();
    // With no rows the position stays 0, which equals the count, so Eof is true.
    position_ = rows ? static_cast<size_t>(rows - 1) : 0;
}

void Recordset::MoveNext() {
    // A move from the last row lands on Eof without error; only a further move raises.
    if (Eof())
        throw noCurrentRecord();
    ++position_;
}

Variant Recordset::Fields(std::string_view name) const {
    // A recordset built without columns has no data, so every name is reported not found. The name
    // is checked before Eof, so a bad name is reported even on an empty result.
    std::optional<size_t> column = data_ ? data_->columns->find(name) : std::nullopt;
    if (!column)
        throw RuntimeError(RuntimeError::ItemNotFound,
                           "在对应所需名称或序数的集合中，未找到项目：" + std::string(name));
    if (Eof())
        throw noCurrentRecord();
    // Row 2 of a 3-column result, column 1, is cell 2 * 3 + 1 = 7.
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
            return Variant(std::string_view(data_->arena).substr(cell.offset, cell.size));
        case Kind::Blob:
            return Variant::blob(std::string_view(data_->arena).substr(cell.offset, cell.size));
        case Kind::Integer:
            // Each cast cuts the stored 64-bit integer down to the width of the kind its add call
            // gave.
            return Variant::integer(static_cast<int16_t>(cell.integer));
        case Kind::Long:
            return Variant::longValue(static_cast<int32_t>(cell.integer));
        case Kind::Byte:
            return Variant::byte(static_cast<uint8_t>(cell.integer));
        case Kind::Boolean:
            return Variant::storedBoolean(cell.integer);
        case Kind::Single:
            return Variant::single(static_cast<float>(cell.real));
        case Kind::Double:
            return Variant::doubleValue(cell.real);
        case Kind::Currency:
            return Variant::currency(cell.real);
        case Kind::Decimal:
            return cell.wholeDecimal ? Variant::decimalInteger(cell.integer)
                                     : Variant::decimal(cell.real);
        case Kind::Date:  // a column's text stays text: no cell holds a date
        case Kind::Empty:
            return Variant();
    }
    // Reached only for a kind outside the listed enumerators.
    return Variant();
}

}  // namespace talvo
