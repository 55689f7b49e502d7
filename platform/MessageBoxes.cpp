#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <unistd.h>

namespace platform {

namespace {

std::shared_ptr<MessageBoxes>& current()
{
    static std::shared_ptr<MessageBoxes> boxes = std::make_shared<DesktopMessageBoxes>();
    return boxes;
}

QMessageBox::Icon iconOf(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Information: break;
    }
    return QMessageBox::Information;
}

// A box as wide as its caption: the window manager draws the caption in
// the frame beside the window's icon and three buttons, in a bold face;
// two lines of the box's font stand for each of those with its gap. The
// box sizes itself to what its layout needs, so the room is made there;
// a caption longer than half the screen is cut.
void makeRoomForCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int wanted = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    if (const QScreen* screen = box.screen())
        wanted = std::min(wanted, screen->availableGeometry().width() / 2);
    const QMargins margins = grid->contentsMargins();
    grid->addItem(
        new QSpacerItem(std::max(0, wanted - margins.left() - margins.right()), 0, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

bool hasDisplay()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

void printToStandardError(const MessageRequest& request)
{
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    writeToStandardError((request.caption + QStringLiteral(": ") + text + u'\n').toLocal8Bit().toStdString());
}

void writeToStandardError(std::string_view text) noexcept
{
    // A pipe whose reader has gone would end the process by SIGPIPE: held
    // back on this thread while writing, and taken if the write raised it.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    bool broken = false;
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            broken = errno == EPIPE;
            break;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    if (broken && !wasPending) {
        const timespec now {};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ModalResult DesktopMessageBoxes::show(const MessageRequest& request)
{
    if (!hasDisplay()) {
        printToStandardError(request);
        return request.escape;
    }
    QMessageBox box(iconOf(request.type), request.caption, request.text);
    struct Choice {
        MsgButton button;
        QMessageBox::StandardButton standard;
        ModalResult result;
    };
    static const Choice choices[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
        {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    };
    std::vector<std::pair<QAbstractButton*, ModalResult>> buttons;
    for (const Choice& c : choices) {
        if (!(request.buttons & c.button))
            continue;
        QAbstractButton* b = box.addButton(c.standard);
        buttons.emplace_back(b, c.result);
        if (c.result == request.escape)
            box.setEscapeButton(b);
    }
    makeRoomForCaption(box);
    box.exec();
    for (const auto& [button, result] : buttons)
        if (box.clickedButton() == button)
            return result;
    return request.escape;
}

ModalResult ScriptedMessageBoxes::show(const MessageRequest& request)
{
    shown.push_back(request);
    if (answers.empty())
        return request.escape;
    const ModalResult answer = answers.front();
    answers.pop_front();
    return answer;
}

MessageBoxes& messageBoxes() { return *current(); }

void setMessageBoxes(std::shared_ptr<MessageBoxes> boxes)
{
    current() = boxes ? std::move(boxes) : std::make_shared<DesktopMessageBoxes>();
}

}  // namespace platform
