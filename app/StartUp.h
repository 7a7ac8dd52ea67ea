#pragma once

#include <exception>
#include <optional>

class QWidget;

namespace talvo {

class frmTalvo;
class RuntimeError;

// Exit statuses of the window program.
inline constexpr int exitRefused = 0;  // no zod.mdb beside the program: the warning, then the end
inline constexpr int exitFailed = 2;   // an error ended the program
inline constexpr int exitCancelled = 130;  // the run was cancelled and all of it rolled back

// Loads the window. Nothing when it is ready to be shown; otherwise the status the program ends
// with, after the warning box or the error box.
std::optional<int> startUp(frmTalvo& form);

// The parent a message box takes: the window while it is shown; none before, so that the box
// stands in the middle of the screen rather than where the unshown window would be.
QWidget* dialogParent(QWidget* window);

// The one place the window program reports an error: the clerk's sentence in a message box,
// the error's number, the engine's words and the statement in its details.
void reportFatalError(QWidget* parent, const RuntimeError& error);

// Every error that reaches the window program's entry points (start-up, the run's end) ends
// here: its box, and the status the program ends with.
int failureStatus(QWidget* parent, std::exception_ptr error);

}  // namespace talvo
