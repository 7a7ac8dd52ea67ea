#include "QueuedRunView.h"

#include "update/CancelSignals.h"

namespace talvo {

void QueuedRunView::setProgressValue(float value) {
    // The bar shows whole persons: a value it already shows would only queue a repaint.
    int whole = static_cast<int>(value);
    if (whole == shownValue_)
        return;
    shownValue_ = whole;
    emit progressValueChanged(whole);
}

bool QueuedRunView::signalled() const {
    return signals_.requested();
}

}  // namespace talvo
