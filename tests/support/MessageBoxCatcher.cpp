/*
 * Polls every 10 ms for the active modal widget. When that widget is a visible QMessageBox, it
 * records the box's texts, icon and buttons, answers with the chosen button, else with OK, else by
 * rejecting, and then calls answered. The timer still fires while a modal box runs its own event
 * loop.
 */
#include "MessageBoxCatcher.h"

#include <QApplication>
#include <QPushButton>

namespace talvo::test {

MessageBoxCatcher::MessageBoxCatcher(QMessageBox::StandardButton answer) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen_.push_back({box->windowTitle(), box->text(), box->detailedText(), box->icon(),
                         box->standardButtons()});
        if (auto* button = box->button(answer))
            button->click();
        else if (auto* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
        if (answered)
            answered();
    });
    timer_.start();
}

}  // namespace talvo::test
