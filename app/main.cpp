// The program's entry: the units' start-up, the main window, the message
// loop, and the units' release at exit.
#include "ProgramVersion.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "kxCommon/kxHtmlHelp.h"
#include "kxCommon/kxODBC.h"
#include "kxCommon/kxODBCUtils.h"
#include "kxCommon/kxPageMetrics.h"
#include "kxCommon/kxXP.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"
#include "platform/PeModule.h"
#include "platform/TemporaryFiles.h"

#include <QCloseEvent>
#include <QDir>
#include <QStringDecoder>

#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>

namespace {

// The program's parameters are its own: read before the toolkit could take
// "-style" or "-platform" out of them.
QStringList ProgramParams(int argc, char** argv)
{
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    return params;
}

// Without a display the program runs on the offscreen platform, where
// message boxes go to standard error and only an export makes sense.
void ChoosePlatform()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A signal once the files of an export are in place: the run is done, and
// ends as when its window is closed, whatever comes on the way out.
void EndRunAsDone(int)
{
    platform::endSignalsWithStatus(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Threads that could not be made (under a memory limit) end the run:
// without them a signal would leave temporary files, and no large icon
// could be shown or saved. It ends at once once said: the pool would wait
// at exit for the thread it could not make, and the toolkit, short of
// memory, does not survive being taken apart.
void StartThreads(TApplication& app)
{
    try {
        platform::removeTemporaryFilesOnSignals(EndRunAsDone);
        if (app.StartImageThread())
            return;
        TApplication::ShowException(std::bad_alloc());
    } catch (const std::system_error& e) {
        // Said as the step that failed, with the system's reason, where
        // there is memory to say more than the reason.
        try {
            TApplication::ShowException(platform::Error(
                QStringLiteral("Cannot start a thread: %1").arg(QString::fromLocal8Bit(e.code().message()))));
        } catch (const std::exception&) {
            TApplication::ShowException(e);
        }
    } catch (const std::exception& e) {
        TApplication::ShowException(e);
    }
    std::_Exit(1);
}

// The first parameter whose bytes are not UTF-8: every name goes to the file
// system as UTF-8, so such a name would open or write a different file.
std::optional<QString> NameNotUtf8(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(QByteArrayView(argv[i]));
        if (utf8.hasError())
            return text;
    }
    return std::nullopt;
}

// The parameters name files the program can take, and a run without a
// display has an export to make: else the reason is said, and false.
bool ParamsCanRun(int argc, char** argv, const QStringList& params, bool headless)
{
    std::optional<QString> refusal;
    if (const auto bad = NameNotUtf8(argc, argv))
        refusal = QStringLiteral(
                      "The parameter \"%1\" is not UTF-8 text; Pictorium takes file names in UTF-8 only.")
                      .arg(*bad);
    else if (headless && !TCommandLine::Parse(params).Export)
        refusal
            = QStringLiteral("The window needs a display (DISPLAY or WAYLAND_DISPLAY), and there is none.\n"
                             "Without a display, -e exports the icons of a file: "
                             "pictorium -e SOURCE DESTINATION [switches]");
    if (!refusal)
        return true;
    platform::messageBoxes().show(
        {QStringLiteral("Pictorium"), *refusal, platform::MsgType::Error, platform::mbOK, platform::mrOk});
    return false;
}

void NameProgram()
{
    TApplication::setApplicationName(QStringLiteral("Pictorium"));
    TApplication::setOrganizationName(QStringLiteral("Quellmark"));
    TApplication::setApplicationVersion(QStringLiteral(PICTORIUM_VERSION_TEXT));
    platform::PeModule::setProgramResourceImage(
        QDir(TApplication::applicationDirPath()).filePath("pictorium.rsrc"));
}

// The units start in their order and stop in reverse; one that fails
// throws, with those before it stopped.
class ProgramUnits {
public:
    explicit ProgramUnits(bool headless)
        : FUnits {
            {kxXP::Initialize, kxXP::Finalize},
            {kxODBC::Initialize, kxODBC::Finalize},
            {kxODBCUtils::Initialize, kxODBCUtils::Finalize},
            // Without a window nothing prints: the printer query, which
            // loads the print system, waits for its first use.
            {headless ? kxPageMetrics::InitializeDeferred : kxPageMetrics::Initialize,
             kxPageMetrics::Finalize},
            {kxHtmlHelp::Initialize, kxHtmlHelp::Finalize},
        }
    {
        for (const Unit& unit : FUnits) {
            try {
                unit.initialize();
            } catch (...) {
                Stop();
                throw;
            }
            ++FStarted;
        }
    }
    ~ProgramUnits() { Stop(); }
    ProgramUnits(const ProgramUnits&) = delete;
    ProgramUnits& operator=(const ProgramUnits&) = delete;

    void Stop()
    {
        while (FStarted > 0)
            FUnits[--FStarted].finalize();
    }

private:
    struct Unit {
        void (*initialize)();
        void (*finalize)();
    };
    const Unit FUnits[5];
    int FStarted = 0;
};

// Once the window closes, the run has come to its result: a signal while
// the settings are written on the way out changes it no more.
class ResultOnClose : public QObject {
public:
    explicit ResultOnClose(TForm1& form) : FForm(form) { form.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &FForm && event->type() == QEvent::Close && FForm.CommandLineStatus() == 0)
            platform::endSignalsWithStatus(0);
        return false;
    }

private:
    TForm1& FForm;
};

// The window and its message loop: the run's status. The units stop while
// the window is still there, as they always have.
int RunWindow(const QStringList& params, const QString& programFile, bool headless, ProgramUnits& units)
{
    TForm1 form(params, programFile);
    const ResultOnClose resultOnClose(form);
    // Nobody could use a window without a screen: the program ends once
    // its command line is handled.
    if (headless) {
        form.NoticesUnseen = true;
        form.OnCommandLineHandled = [] { TApplication::exit(0); };
        // Shown for its layout and placement, which the exports and the
        // settings read; never painted, as nobody can see it.
        form.setUpdatesEnabled(false);
    }
    form.FormCreate();
    form.show();
    const int loop = TApplication::exec();
    const int status = form.CommandLineStatus() != 0 ? 1 : loop;
    if (status == 0)
        platform::endSignalsWithStatus(0);
    // The boxes that told of a failure are gone with the window; whoever
    // started the export reads it where a run without a display writes it.
    if (form.CommandLineStatus() != 0 && !headless)
        for (const platform::MessageRequest& failure : form.CommandLineFailures())
            platform::printToStandardError(failure);
    units.Stop();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const QStringList params = ProgramParams(argc, argv);
    ChoosePlatform();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication app(qtArgc, qtArgv);
    StartThreads(app);
    const bool headless = !platform::hasDisplay();
    if (!ParamsCanRun(argc, argv, params, headless))
        return 1;
    NameProgram();

    int status = 1;
    // What escapes outside the message loop (a refused allocation while the
    // settings are read) ends the run as an error, after its message.
    try {
        ProgramUnits units(headless);
        status = RunWindow(params, TApplication::applicationFilePath(), headless, units);
    } catch (const std::exception& e) {
        TApplication::ShowException(e);
        status = 1;
    }
    platform::setMessageBoxes(nullptr);
    return status;
}
