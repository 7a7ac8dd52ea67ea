#pragma once

#include <stdexcept>
#include <string>

namespace talvo {

// The one error type of the program: a number and a text, as the classic runtime reported
// them. Database errors are numbered apart from the classic numbers: 50000 plus the engine's
// primary result code (50013 a full medium, 50011 a damaged file), so that no engine code can
// pass for a classic one (SQLITE_FULL is 13, the classic type mismatch). They also keep the
// engine's extended result code.
class RuntimeError : public std::runtime_error {
  public:
    enum Number : int {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        TypeMismatch = 13,
        InvalidUseOfNull = 94,
        InternalError = 51,
        FileNotFound = 53,
        FileAlreadyExists = 58,
        DeviceUnavailable = 68,
        DiskNotReady = 71,
        PathNotFound = 76,
        ItemNotFound = 3265,
        NoCurrentRecord = 3021,
        BadConnectionString = 3706,
        NotADatabase = 3343,
        WrongPassword = 3031,
        ConnectionClosed = 3704,
        EmptyStatement = 3129,
    };
    static constexpr int DatabaseErrorBase = 50000;

    // An error the database engine reported, with its extended result code.
    static RuntimeError database(int engineCode, std::string text) {
        RuntimeError error(DatabaseErrorBase + (engineCode & 0xff), std::move(text));
        error.engineCode_ = engineCode;
        return error;
    }

    RuntimeError(int number, std::string text)
        : std::runtime_error(text), number_(number), text_(std::move(text)) {}

    int number() const { return number_; }
    const std::string& text() const { return text_; }
    bool isDatabaseError() const {
        return number_ > DatabaseErrorBase && number_ < DatabaseErrorBase + 256;
    }
    // The engine's extended result code; 0 where the error did not come from the engine itself.
    int engineCode() const { return engineCode_; }

    // The same error, number and flags kept, told in other words.
    RuntimeError withText(std::string text) const {
        RuntimeError copy = *this;
        static_cast<std::runtime_error&>(copy) = std::runtime_error(text);
        copy.text_ = std::move(text);
        return copy;
    }

    // Set on a database error after which the engine had dropped the whole transaction:
    // nothing written since it began was saved.
    bool transactionLost() const { return transactionLost_; }
    void setTransactionLost(bool lost) { transactionLost_ = lost; }

  private:
    int number_;
    std::string text_;
    int engineCode_ = 0;
    bool transactionLost_ = false;
};

}  // namespace talvo
