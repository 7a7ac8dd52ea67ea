/*
 * Turns the window's start-up, and any exception that escapes it, into an exit status and, for
 * errors, a critical message box. startUp calls the form's load and returns no status,
 * exitRefused, or whatever failureStatus chooses for a thrown error. failureStatus rethrows the
 * captured exception to sort it: runtime errors are reported as they are, memory shortages get the
 * fixed out-of-memory caption, and other standard exceptions are wrapped as internal errors.
 */
#include "StartUp.h"

#include <QMessageBox>
#include <QStringList>
#include <new>

#include "app/Words.h"
#include "frmTalvo.h"
#include "platform/RuntimeError.h"
#include "update/Captions.h"
#include "update/safeguard/OutOfMemory.h"

namespace talvo {

namespace {

// Lines of an error's text that are for whoever looks into it, not for the clerk: the engine's
// own words and the statement it was given.
bool isDetailLine(const QString& line) {
    return line.startsWith(QString::fromUtf8("数据库引擎代码")) ||
           line.startsWith(QString::fromUtf8("语句："));
}

void showError(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(words::noticeTitle), text,
                    QMessageBox::Ok, dialogParent(parent));
    box.setDetailedText(details);
    box.exec();
}

}  // namespace

std::optional<int> startUp(frmTalvo& form) {
    try {
        if (form.Form_Load())
            return std::nullopt;
        return exitRefused;
    } catch (...) {
        return failureStatus(&form, std::current_exception());
    }
}

QWidget* dialogParent(QWidget* window) {
    return window && window->isVisible() ? window : nullptr;
}

void reportFatalError(QWidget* parent, const RuntimeError& error) {
    QStringList said, details;
    details << QString::fromUtf8(words::errorNumberLine).arg(error.number());
    for (const QString& line : QString::fromStdString(error.text()).split('\n'))
        (isDetailLine(line) ? details : said) << line;
    showError(parent, said.join('\n'), details.join('\n'));
}

int failureStatus(QWidget* parent, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeError& e) {
        reportFatalError(parent, e);
    } catch (const std::bad_alloc&) {
        showError(parent, QString::fromUtf8(captions::outOfMemory), QString());
    } catch (const std::exception& e) {
        if (update::saysMemoryRanOut(e))  // a thread that could not start for want of memory
            showError(parent, QString::fromUtf8(captions::outOfMemory), QString());
        else
            reportFatalError(parent, RuntimeError(RuntimeError::InternalError, e.what()));
    }
    return exitFailed;
}

}  // namespace talvo
