#pragma once

#include <stdexcept>
#include <string>

namespace talvo {

// The one error type of the program: a number and a text, as the classic runtime reported
// them. Database errors carry the engine's result code and message.
class RuntimeError : public std::runtime_error {
  public:
    enum Number : int {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        TypeMismatch = 13,
        InvalidUseOfNull = 94,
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

    RuntimeError(int number, std::string text)
        : std::runtime_error(text), number_(number), text_(std::move(text)) {}

    int number() const { return number_; }
    const std::string& text() const { return text_; }

    // Set on a database error after which the engine had dropped the whole transaction:
    // nothing written since it began was saved.
    bool transactionLost() const { return transactionLost_; }
    void setTransactionLost(bool lost) { transactionLost_ = lost; }

  private:
    int number_;
    std::string text_;
    bool transactionLost_ = false;
};

}  // namespace talvo
