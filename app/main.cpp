// talvo: the window program. Works on the zod.mdb beside the executable.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "QtTranslations.h"
#include "StartUp.h"
#include "frmTalvo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    talvo::installChineseTranslations(app);  // 确定, 取消 on the message boxes
    QApplication::setWindowIcon(QIcon(QPixmap(":/talvo/icon.bmp")));
    talvo::frmTalvo form;
    if (auto status = talvo::startUp(form))
        return *status;
    QObject::connect(&form, &talvo::frmTalvo::programEnded, &app, &QApplication::exit);
    form.show();
    return app.exec();
}
