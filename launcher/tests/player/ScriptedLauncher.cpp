// The launcher with its Qt dialogs, played by a script instead of a person:
// the file named by $KESMIR_PLAYER_SCRIPT holds one step a line, done in the
// dialog in front as soon as it shows the control the step names:
//
//     click <button text>        a push button, by its text ("&Multiplayer")
//     type <control id> <text>   the text of an edit field, as typed
//     select <control id> <row>  a row of a list
//
// Message boxes are answered OK and printed on standard error. Every other
// argument goes to the launcher as it is.
#include "DialogModel.h"
#include "QtDialogView.h"
#include "QtLauncher.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>

namespace {

class CPrintedMessages : public CLauncherDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override
    {
        std::fprintf(stderr, "message: %s: %s\n", caption.c_str(), text.c_str());
        return kIdOk;
    }
};

std::deque<std::string> s_Steps;

// Does the next step when the dialog in front can take it.
void Step()
{
    auto* view = dynamic_cast<CQtDialogView*>(QApplication::activeModalWidget());
    if (view == nullptr || s_Steps.empty())
        return;
    const std::string step = s_Steps.front();
    if (step.rfind("click ", 0) == 0) {
        const QString text = QString::fromStdString(step.substr(6));
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible() && button->isEnabled()) {
                std::fprintf(stderr, "player: %s in %s\n", step.c_str(),
                             view->objectName().toStdString().c_str());
                s_Steps.pop_front();
                // Clicked after this step returns: a click that opens a
                // dialog runs its event loop, in which the steps go on.
                QTimer::singleShot(0, button, &QPushButton::click);
                return;
            }
    } else if (step.rfind("select ", 0) == 0) {
        const std::size_t space = step.find(' ', 7);
        const int id = std::atoi(step.substr(7, space - 7).c_str());
        auto* list = qobject_cast<QListWidget*>(view->ControlWidget(id));
        if (list != nullptr && space != std::string::npos) {
            std::fprintf(stderr, "player: %s\n", step.c_str());
            s_Steps.pop_front();
            list->setCurrentRow(std::atoi(step.substr(space + 1).c_str()));
        }
    } else if (step.rfind("type ", 0) == 0) {
        const std::size_t space = step.find(' ', 5);
        const int id = std::atoi(step.substr(5, space - 5).c_str());
        auto* edit = qobject_cast<QLineEdit*>(view->ControlWidget(id));
        if (edit != nullptr && space != std::string::npos) {
            std::fprintf(stderr, "player: %s\n", step.c_str());
            s_Steps.pop_front();
            const QString text = QString::fromStdString(step.substr(space + 1));
            edit->setText(text);
            emit edit->textEdited(text);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* script = std::getenv("KESMIR_PLAYER_SCRIPT")) {
        std::ifstream in(script);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                s_Steps.push_back(line);
    }
    LauncherSetup setup;
    setup.strProgramPath = OwnProgramPath(argv[0]);
    const std::vector<std::string> args(argv + 1, argv + argc);
    CPrintedMessages messages;
    // The steps run on a timer of the event loop the dialogs run in.
    return RunQtLauncher(setup, args, argv[0], &messages, [] {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, &Step);
        timer->start(50);
    });
}
