#pragma once

#include <optional>

class QWidget;

namespace talvo {

class frmTalvo;
class RuntimeError;

// Exit statuses of the window program.
inline constexpr int exitRefused = 0;  // no zod.mdb beside the program: the warning, then the end
inline constexpr int exitFailed = 2;   // an error ended the program

// Loads the window. Nothing when it is ready to be shown; otherwise the status the program ends
// with, after the warning box or the error box.
std::optional<int> startUp(frmTalvo& form);

// The parent a message box takes: the window while it is shown; none before, so that the box
// stands in the middle of the screen rather than where the unshown window would be.
QWidget* dialogParent(QWidget* window);

// The one place the window program reports an error: its number and text in a message box.
void reportFatalError(QWidget* parent, const RuntimeError& error);

}  // namespace talvo
