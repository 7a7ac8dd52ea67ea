#pragma once

#include <string>
#include <unordered_map>

#include "FieldValue.h"
#include "Statement.h"

namespace talvo {

// Compiled statements kept by their text, for texts that recur with other values bound, with
// their result columns worked out once. Full, it starts over: the run uses a handful of shapes.
class PreparedStatements {
  public:
    struct Prepared {
        explicit Prepared(Statement compiled);

        // The result columns as the engine's current compilation has them. The engine compiles
        // a kept statement again, inside a step, when the schema changed: ask once it has
        // stepped. Costs one counter read unless it did.
        const ResultColumns& columns();

        Statement statement;

      private:
        ResultColumns columns_;
        int compilations_;  // the engine's count of recompilations when columns_ was read
    };

    Prepared* find(const std::string& sql);
    Prepared& add(const std::string& sql, Statement statement);
    void clear() { statements_.clear(); }

  private:
    static constexpr size_t capacity = 64;
    std::unordered_map<std::string, Prepared> statements_;
};

}  // namespace talvo
