// The window program as talvo runs it, for tests that need it in a process of its own: the
// clerk's click comes from the program itself once the window is shown, and the run's
// statements go to the log named by the first argument, so that the test can follow the run.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/WindowProgram.h"
#include "app/frmTalvo.h"
#include "db/ModMainpub.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::FILE* log = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    int status = talvo::runWindowProgram(app, [log](talvo::frmTalvo& form) {
        if (log)
            talvo::ModMainpub::connection->setStatementLog([log](std::string_view text) {
                std::fwrite(text.data(), 1, text.size(), log);
                std::fputc('\n', log);
            });
        QTimer::singleShot(0, form.Command1, &QPushButton::click);
    });
    if (log)
        std::fclose(log);
    return status;
}
