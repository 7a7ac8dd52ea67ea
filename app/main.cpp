// talvo: the window program. Works on the zod.mdb beside the executable.
#include <QApplication>

#include "WindowProgram.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return talvo::runWindowProgram(app);
}
