/*
 * Prepares the application (payroll profile, Chinese Qt strings, window icon) and loads the form,
 * returning startUp's status at once if the form is not ready. Otherwise it ties the form's
 * programEnded to the loop's exit, so the emitted status becomes exec's return value.
 */
#include "WindowProgram.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "QtTranslations.h"
#include "StartUp.h"
#include "db/PayrollProfile.h"
#include "frmTalvo.h"

namespace talvo {

int runWindowProgram(QApplication& app, const std::function<void(frmTalvo&)>& shown) {
    usePayrollProfile();
    installChineseTranslations(app);  // 确定, 取消 on the message boxes
    QApplication::setWindowIcon(QIcon(QPixmap(":/talvo/icon.bmp")));
    frmTalvo form;
    if (auto status = startUp(form))
        return *status;
    QObject::connect(&form, &frmTalvo::programEnded, &app, &QApplication::exit);
    form.show();
    if (shown)
        shown(form);
    return app.exec();
}

}  // namespace talvo
