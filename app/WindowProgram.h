#pragma once

#include <functional>

class QApplication;

namespace talvo {

class frmTalvo;

// The window program from start-up to its end: loads the window, shows it, runs the event loop,
// and returns the status the program ends with (see StartUp.h). `shown` is called once the
// window is on the screen.
int runWindowProgram(QApplication& app, const std::function<void(frmTalvo&)>& shown = {});

}  // namespace talvo
