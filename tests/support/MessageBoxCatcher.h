#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <vector>

namespace talvo::test {

// Answers every modal message box that opens while it lives with its default button, and
// remembers what each one said.
class MessageBoxCatcher {
  public:
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    MessageBoxCatcher();
    const std::vector<Seen>& seen() const { return seen_; }

  private:
    QTimer timer_;
    std::vector<Seen> seen_;
};

}  // namespace talvo::test
