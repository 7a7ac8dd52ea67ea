#include "StartUp.h"

#include <QMessageBox>
#include <exception>

#include "frmTalvo.h"
#include "platform/RuntimeError.h"

namespace talvo {

std::optional<int> startUp(frmTalvo& form) {
    try {
        if (form.Form_Load())
            return std::nullopt;
        return exitRefused;
    } catch (const RuntimeError& error) {
        reportFatalError(&form, error);
        return exitFailed;
    } catch (const std::exception& error) {
        reportFatalError(&form, RuntimeError(RuntimeError::InternalError, error.what()));
        return exitFailed;
    }
}

QWidget* dialogParent(QWidget* window) {
    return window && window->isVisible() ? window : nullptr;
}

void reportFatalError(QWidget* parent, const RuntimeError& error) {
    QString text = QString::fromUtf8("运行时错误 '%1':\n\n%2")
                       .arg(error.number())
                       .arg(QString::fromStdString(error.text()));
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8("talvo"), text, QMessageBox::Ok,
                    dialogParent(parent));
    box.exec();
}

}  // namespace talvo
