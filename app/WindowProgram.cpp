#include "WindowProgram.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <optional>

#include "QtTranslations.h"
#include "StartUp.h"
#include "frmTalvo.h"

namespace talvo {

int runWindowProgram(QApplication& app, const std::function<void(frmTalvo&)>& shown) {
    installChineseTranslations(app);  // 确定, 取消 on the message boxes
    QApplication::setWindowIcon(QIcon(QPixmap(":/talvo/icon.bmp")));
    frmTalvo form;
    if (auto status = startUp(form))
        return *status;
    // The status is kept apart from the event loop's own: the window closing after a cancel
    // ends the loop as well, and must not turn the cancel's status into a plain end.
    std::optional<int> ended;
    QObject::connect(&form, &frmTalvo::programEnded, &app, [&ended](int status) {
        ended = status;
        QApplication::exit(status);
    });
    form.show();
    if (shown)
        shown(form);
    int status = app.exec();
    return ended ? *ended : status;
}

}  // namespace talvo
