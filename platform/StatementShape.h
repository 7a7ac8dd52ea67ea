#pragma once

#include <string>
#include <vector>

namespace talvo {

// A statement text with its string literals taken out as parameters, so that statements that
// differ only in their values share one compiled statement. Only SELECT, INSERT, UPDATE and
// DELETE texts qualify; in a SELECT only the literals after WHERE are taken, so that no result
// column changes its name. Texts with comments, blob literals or parameters of their own are
// left alone (`shared` is false).
struct StatementShape {
    std::string sql;                    // literals replaced by ?
    std::vector<std::string> literals;  // their values, quotes undoubled
    bool shared = false;
};

StatementShape statementShape(const std::string& sql);

}  // namespace talvo
