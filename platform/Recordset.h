#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Variant.h"

namespace talvo {

// A client-side recordset: every row is fetched when the query runs, so RecordCount is exact
// before the first move, and later writes are not seen by the rows already fetched.
class Recordset {
public:
    Recordset() = default;
    Recordset(std::vector<std::string> columns, std::vector<Variant> cells);

    long RecordCount() const { return static_cast<long>(rows_); }
    bool Eof() const { return position_ >= rows_; }
    void MoveFirst() { position_ = 0; }
    void MoveLast() { position_ = rows_ ? rows_ - 1 : 0; }
    void MoveNext();

    // The current row's value of a column, by name without regard to ASCII case. Raises "item
    // not found" for a name the query did not return, and "no current record" at the end.
    const Variant& Fields(const std::string& name) const;

    const std::vector<std::string>& columns() const { return data_->columns; }

private:
    struct Data {
        std::vector<std::string> columns;
        std::vector<Variant> cells;  // row after row
    };
    std::shared_ptr<const Data> data_ = std::make_shared<Data>();
    size_t rows_ = 0;
    size_t position_ = 0;
};

}  // namespace talvo
