#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Variant.h"

namespace talvo {

// The names of a query's result columns, found by name without regard to ASCII case. One set
// serves every result of a compiled statement, so each name is matched once per set.
class ColumnNames {
  public:
    ColumnNames() = default;
    explicit ColumnNames(std::vector<std::string> names);

    size_t size() const { return names_.size(); }
    const std::string& operator[](size_t position) const { return names_[position]; }
    // The position of the first column of that name; nothing when there is none.
    std::optional<size_t> find(std::string_view name) const;

  private:
    struct FoldedHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t, FoldedHash, FoldedEqual> positions_;
};

// A client-side recordset: every row is fetched when the query runs, so RecordCount is exact
// before the first move, and later writes are not seen by the rows already fetched. Cells are
// kept compactly (16 bytes and their text), since a personnel table can hold 100,000 rows.
class Recordset {
  public:
    Recordset() = default;  // no columns, no rows: what a statement that is no query returns
    explicit Recordset(std::shared_ptr<const ColumnNames> columns);

    // Filling, cell after cell, row after row.
    void addNull() { add(Variant::Kind::Null, 0); }
    void addInteger(Variant::Kind kind, int64_t value) { add(kind, value); }
    void addReal(Variant::Kind kind, double value);
    // A Decimal holding a 64-bit integer with all its digits.
    void addWholeDecimal(int64_t value);
    void addText(std::string_view text);
    void addBlob(std::string_view bytes);

    long RecordCount() const;
    bool Eof() const { return position_ >= static_cast<size_t>(RecordCount()); }
    void MoveFirst() { position_ = 0; }
    void MoveLast();
    void MoveNext();

    // The current row's value of a column, by name without regard to ASCII case. Raises "item
    // not found" for a name the query did not return, "no current record" at the end, and
    // overflow, naming the column, for a number that is not finite (the engine keeps infinity).
    Variant Fields(std::string_view name) const;

  private:
    struct Cell {
        Variant::Kind kind;
        bool wholeDecimal;  // a Decimal held in `integer`
        uint32_t size;      // of a text or a blob, in bytes
        union {
            int64_t integer;
            double real;
            uint64_t offset;  // of a text or a blob in the arena
        };
    };
    static_assert(sizeof(Cell) == 16, "a cell stays compact");
    struct Data {
        std::shared_ptr<const ColumnNames> columns;  // shared by a statement's results
        std::vector<Cell> cells;                     // row after row
        std::string arena;                           // the texts and blobs of all cells
    };

    void add(Variant::Kind kind, int64_t integer);
    void addBytes(Variant::Kind kind, std::string_view bytes);
    static bool holdsReal(const Cell& cell);
    Variant value(const Cell& cell) const;

    std::shared_ptr<Data> data_;  // none for a statement that is no query
    size_t position_ = 0;
};

}  // namespace talvo
