#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Variant.h"

namespace talvo {

// A client-side recordset: every row is fetched when the query runs, so RecordCount is exact
// before the first move, and later writes are not seen by the rows already fetched. Cells are
// kept compactly (16 bytes and their text), since a personnel table can hold 100,000 rows.
class Recordset {
  public:
    Recordset() = default;
    explicit Recordset(std::shared_ptr<const std::vector<std::string>> columns);

    // Filling, cell after cell, row after row.
    void addNull() { add(Variant::Kind::Null, 0); }
    void addInteger(Variant::Kind kind, int64_t value) { add(kind, value); }
    void addReal(Variant::Kind kind, double value);
    // A Decimal holding a 64-bit integer with all its digits.
    void addWholeDecimal(int64_t value);
    void addText(std::string_view text);
    void addDate(const DateTime& date);

    long RecordCount() const;
    bool Eof() const { return position_ >= static_cast<size_t>(RecordCount()); }
    void MoveFirst() { position_ = 0; }
    void MoveLast();
    void MoveNext();

    // The current row's value of a column, by name without regard to ASCII case. Raises "item
    // not found" for a name the query did not return, "no current record" at the end, and
    // overflow, naming the column, for a number that is not finite (the engine keeps infinity).
    Variant Fields(const std::string& name) const;

  private:
    struct Cell {
        Variant::Kind kind;
        uint32_t length;  // of a text; for a Decimal, wholeDecimal when it holds `integer`
        union {
            int64_t integer;
            double real;
            uint64_t offset;  // of a text in the arena
        };
    };
    struct Data {
        std::shared_ptr<const std::vector<std::string>> columns;  // shared by a statement's results
        std::vector<Cell> cells;                                  // row after row
        std::string arena;                                        // the texts of all cells
    };

    static constexpr uint32_t wholeDecimal = 1;

    void add(Variant::Kind kind, int64_t integer);
    static bool holdsReal(const Cell& cell);
    Variant value(const Cell& cell) const;

    std::shared_ptr<Data> data_ =
        std::make_shared<Data>(Data{std::make_shared<std::vector<std::string>>(), {}, {}});
    size_t position_ = 0;
};

}  // namespace talvo
