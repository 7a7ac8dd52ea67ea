#pragma once

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "app/frmTalvo.h"

namespace talvo::test {

// Lets the window's event loop run until the run's end has been shown (its boxes answered), at
// most a minute. True when it ended.
inline bool runEnds(frmTalvo& form) {
    if (!form.running())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&form, &frmTalvo::runFinished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60'000);
    loop.exec();
    return !form.running();
}

// The clerk's click on the start button, and the run it starts to its end.
inline bool clickAndWait(frmTalvo& form) {
    form.Command1->click();
    return runEnds(form);
}

}  // namespace talvo::test
