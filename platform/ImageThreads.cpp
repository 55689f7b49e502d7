#include "platform/ImageThreads.h"

#include <QSemaphore>
#include <QString>
#include <QThreadPool>

#include <memory>

namespace platform {

namespace {

// The pool does not say when its thread could not be made; the thread it
// starts does, in a warning of its own, from the very call that starts it.
bool threadRefused = false;
QtMessageHandler passOn = nullptr;

void noteRefusedThread(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QThread::start:")))
        threadRefused = true;
    else if (passOn)
        passOn(type, context, message);
}

}  // namespace

bool startImageThread()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    // A converted or scaled piece needs a few pages of stack: the default,
    // the size of the main thread's, would take address space for nothing.
    pool->setStackSize(256 * 1024);
    const auto started = std::make_shared<QSemaphore>();
    threadRefused = false;
    passOn = qInstallMessageHandler(noteRefusedThread);
    pool->start([started] { started->release(); });
    qInstallMessageHandler(passOn);
    if (threadRefused)
        return false;
    // A thread that was made runs its task however long a busy machine
    // keeps it waiting; until then it has not chosen its event loop.
    started->acquire();
    return true;
}

}  // namespace platform
