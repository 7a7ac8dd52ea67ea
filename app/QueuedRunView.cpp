/*
 * Rate-limits the worker's reports. Captions that start with the person prefix, and bar values,
 * are stored and emitted only once 33 ms have passed since the last flush, so only the newest of
 * each is sent. Any other caption, and hiding the bar, first flush what is held, so the signals
 * keep their order.
 */
#include "QueuedRunView.h"

#include "update/safeguard/CancelSignals.h"

namespace talvo {

namespace {

constexpr qint64 frameMs = 33;

bool isPersonCaption(const std::string& caption) {
    return caption.rfind("正在更新“", 0) == 0;
}

}  // namespace

void QueuedRunView::setStatus(const std::string& caption) {
    if (isPersonCaption(caption)) {
        personCaption_ = caption;
        return flushWhenDue();
    }
    flush();
    emit statusChanged(QString::fromStdString(caption));
}

void QueuedRunView::setProgressValue(float value) {
    value_ = static_cast<int>(value);
    flushWhenDue();
}

void QueuedRunView::hideProgress() {
    flush();
    emit progressHidden();
}

void QueuedRunView::flushWhenDue() {
    if (!sinceShown_.isValid() || sinceShown_.elapsed() >= frameMs)
        flush();
}

void QueuedRunView::flush() {
    if (personCaption_)
        emit statusChanged(QString::fromStdString(*personCaption_));
    personCaption_.reset();
    // shownValue_ starts at -1, so the first flush always sends the bar value, even 0; an
    // unchanged value is not sent again.
    if (value_ != shownValue_)
        emit progressValueChanged(value_);
    shownValue_ = value_;
    sinceShown_.start();
}

bool QueuedRunView::signalled() const {
    return signals_.requested();
}

}  // namespace talvo
