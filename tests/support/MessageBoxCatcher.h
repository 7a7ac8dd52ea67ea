#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace talvo::test {

// Answers every modal message box that opens while it lives, and remembers what each one said:
// with `answer` where the box has that button, else with OK, else by closing it.
class MessageBoxCatcher {
  public:
    struct Seen {
        QString title, text, details;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    explicit MessageBoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok);
    const std::vector<Seen>& seen() const { return seen_; }

    // Called after each box has been answered, e.g. to let a held run go on.
    std::function<void()> answered;

  private:
    QTimer timer_;
    std::vector<Seen> seen_;
};

}  // namespace talvo::test
