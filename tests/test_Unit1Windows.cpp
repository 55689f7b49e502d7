// The program's windows under a window manager (Xvfb and openbox): where the
// main window's frame goes, how the icon window stacks with modal dialogs
// and other programs, help asked for from a dialog, and the width of a
// message box. Driven from outside, as a user would.
#include "app/Unit1.h"

#include "HangGuard.h"
#include "InstalledProgram.h"
#include "TestApplication.h"
#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

class WindowManagerRun : public InstalledProgram {
protected:
    VirtualDisplay display {VirtualDisplay::WithWindowManager};
    QProcess program;

    void SetUp() override
    {
        InstalledProgram::SetUp();
        if (IsSkipped())
            return;
        for (const char* tool : {"xdotool", "xprop", "xwininfo", "wmctrl", "import"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
        if (display.name().isEmpty())
            GTEST_SKIP() << "no Xvfb with openbox";
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(HELP_FILE_DIR "/english.chm"), installed.filePath("english.chm")));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(kHangGuard);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = batchEnvironment();
        env.insert("DISPLAY", display.name());
        env.insert("LSAN_OPTIONS", "suppressions=" SOURCE_DIR "/tests/support/lsan-display.supp");
        return env;
    }
    void settings(const QByteArray& ini)
    {
        QFile file(installed.filePath("gharv.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }
    // Starts the program and waits for its main window; its id, or 0.
    qulonglong start(const QStringList& args = {})
    {
        program.setProcessEnvironment(environment());
        program.setWorkingDirectory(work.path());
        program.start(installed.filePath("pictorium"), args);
        if (!program.waitForStarted(kHangGuard))
            return 0;
        return waitForWindow("^Pictorium - ");
    }
    // Closes the main window as its close button does; false on a hang.
    bool close()
    {
        x("wmctrl", {"-c", "Pictorium - "});
        const bool ended = program.waitForFinished(kHangGuard);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
            EXPECT_FALSE(err.contains(QLatin1String(report))) << err.toStdString();
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    QString x(const QString& tool, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(tool, args);
        p.waitForFinished(kHangGuard);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    static bool waitUntil(const std::function<bool()>& done)
    {
        // Only a guard against a hang: generous for a sanitizer build.
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > kHangGuard)
                return false;
            QThread::msleep(100);
        }
        return true;
    }
    qulonglong window(const QString& title) const
    {
        const QStringList ids = x("xdotool", {"search", "--onlyvisible", "--name", title}).split(u'\n');
        return ids.first().trimmed().toULongLong();
    }
    qulonglong waitForWindow(const QString& title) const
    {
        qulonglong id = 0;
        waitUntil([&] { return (id = window(title)) != 0; });
        return id;
    }
    // The managed windows from the bottom up, as the window manager stacks them.
    QList<qulonglong> stacking() const
    {
        QList<qulonglong> ids;
        const QString text = x("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        for (const QString& id : text.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
            ids << id.trimmed().toULongLong(nullptr, 16);
        return ids;
    }
    bool above(qulonglong upper, qulonglong lower) const
    {
        const QList<qulonglong> order = stacking();
        return order.contains(upper) && order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
    }
    // The window's frame on the screen, title bar included; its title bar's
    // height goes to `titleBar` when asked.
    QRect frame(qulonglong id, int* titleBar = nullptr) const
    {
        const QString info = x("xwininfo", {"-id", QString::number(id)});
        const auto value = [&](const char* name) {
            return QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(info)
                .captured(1)
                .toInt();
        };
        QList<int> extents;
        for (const QString& extent : x("xprop", {"-id", QString::number(id), "_NET_FRAME_EXTENTS"})
                                         .section(u'=', 1)
                                         .split(u',', Qt::SkipEmptyParts))
            extents << extent.trimmed().toInt();
        if (extents.size() != 4)
            return {-10000, -10000, 0, 0};
        if (titleBar)
            *titleBar = extents[2];
        return {value("Absolute upper-left X") - extents[0], value("Absolute upper-left Y") - extents[2],
                value("Width") + extents[0] + extents[1], value("Height") + extents[2] + extents[3]};
    }
    QPoint frameTopLeft(qulonglong id) const { return frame(id).topLeft(); }
    QString state(qulonglong id) const { return x("xprop", {"-id", QString::number(id), "_NET_WM_STATE"}); }
    qulonglong activeWindow() const
    {
        return x("xprop", {"-root", "_NET_ACTIVE_WINDOW"})
            .section(u'#', 1)
            .trimmed()
            .toULongLong(nullptr, 16);
    }
    // Left, Top, Right, Bottom and Maximized as the last run saved them.
    QStringList savedPlacement() const
    {
        QFile ini(installed.filePath("gharv.ini"));
        if (!ini.open(QIODevice::ReadOnly))
            return {};
        const QString placement = QString::fromUtf8(ini.readAll()).section(QStringLiteral("[Placement]"), 1);
        QStringList values;
        for (const char* name : {"Left", "Top", "Right", "Bottom", "Maximized"})
            values << QRegularExpression(QLatin1String(name) + QStringLiteral("=(-?\\d+)"))
                          .match(placement)
                          .captured(1);
        return values;
    }
    QByteArray picture(qulonglong id) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start("import", {"-window", QString::number(id), "rgb:-"});
        p.waitForFinished(kHangGuard);
        return p.readAllStandardOutput();
    }
    // The centre of a control of the main window, in the window's client
    // area, as the window lays it out.
    QPoint controlCentre(const char* name) const
    {
        TestApplication();
        QTemporaryDir folder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
        TForm1 form(QStringList(), folder.filePath("pictorium"));
        form.show();
        const auto* control = form.findChild<QWidget*>(QLatin1String(name));
        return control ? control->mapTo(&form, control->rect().center()) : QPoint(-1, -1);
    }
    void keys(qulonglong id, const QStringList& keys) const
    {
        x("xdotool",
          QStringList {"windowactivate", "--sync", QString::number(id), "key", "--delay", "100"} + keys);
    }
    // The dialog's Help button, by its key: the help window comes to the
    // front. Its id, or 0.
    qulonglong helpFrom(qulonglong dialog) const
    {
        keys(dialog, {"alt+h"});
        const qulonglong help = waitForWindow("^Pictorium Help$");
        EXPECT_TRUE(help && waitUntil([&] { return !stacking().isEmpty() && stacking().last() == help; }));
        return help;
    }
};

}  // namespace

TEST_F(WindowManagerRun, FirstRunFrameIsOnScreenAndThePlacementStaysOverStarts)
{
    settings("[Settings]\nRun=1\n");
    QString first;
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        const qulonglong main = start();
        ASSERT_NE(main, 0u);
        // The frame, title bar included, at the first run's position.
        ASSERT_TRUE(waitUntil([&] { return frameTopLeft(main) == QPoint(0, 0); }))
            << frameTopLeft(main).x() << "," << frameTopLeft(main).y();
        ASSERT_TRUE(close());
        const QStringList edges = savedPlacement();
        if (run == 1) {
            EXPECT_EQ(edges[0], "0");
            EXPECT_EQ(edges[1], "0");
            first = edges.join(u' ');
        }
        EXPECT_EQ(edges.join(u' '), first);
    }
}

TEST_F(WindowManagerRun, StartedMaximizedTheWindowIsRestoredToItsPlacement)
{
    settings("[Settings]\nRun=1\n[Placement]\nLeft=100\nTop=80\nRight=800\nBottom=600\nMaximized=1\n");
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore);
        const qulonglong main = start();
        ASSERT_NE(main, 0u);
        if (restore) {
            ASSERT_TRUE(waitUntil([&] { return frameTopLeft(main) == QPoint(0, 0); }));
            x("wmctrl", {"-r", "Pictorium - ", "-b", "remove,maximized_vert,maximized_horz"});
            ASSERT_TRUE(waitUntil([&] { return frameTopLeft(main) == QPoint(100, 80); }))
                << frameTopLeft(main).x() << "," << frameTopLeft(main).y();
        }
        ASSERT_TRUE(close());
        EXPECT_EQ(savedPlacement().join(u' ').toStdString(),
                  restore ? "100 80 800 600 0" : "100 80 800 600 1");
    }
}

TEST_F(WindowManagerRun, ModalDialogsAndMessageBoxesStandAboveTheIconWindow)
{
    settings("[Settings]\nRun=1\n");
    const qulonglong main = start();
    ASSERT_NE(main, 0u);
    const qulonglong icons = waitForWindow("^Selected icon$");
    ASSERT_NE(icons, 0u);
    ASSERT_TRUE(waitUntil([&] { return above(icons, main); }));

    // The window of this title stands above the icon window, which stays
    // above the main window, until the key closes it.
    const auto standsAbove = [&](const QString& title, const char* key) {
        const qulonglong modal = waitForWindow(title);
        ASSERT_NE(modal, 0u) << title.toStdString();
        EXPECT_TRUE(waitUntil([&] { return above(modal, icons) && above(icons, main); }))
            << title.toStdString();
        keys(modal, {key});
        ASSERT_TRUE(waitUntil([&] { return window(title) == 0; })) << title.toStdString();
        EXPECT_TRUE(waitUntil([&] { return above(icons, main); })) << title.toStdString();
    };

    keys(main, {"ctrl+o"});
    standsAbove("^Select file$", "Escape");

    // An error box: the selected icon saved into a folder that is a file.
    QFile blocker(work.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    keys(main, {"ctrl+s"});
    const qulonglong save = waitForWindow("^Save As$");
    ASSERT_NE(save, 0u);
    // In place of the proposed name, however much of it is selected.
    x("xdotool",
      {"windowactivate", "--sync", QString::number(save), "key", "ctrl+a", "type", "--delay", "50",
       "blocker/none.ico"});
    keys(save, {"Return"});
    standsAbove("^Pictorium$", "Return");
    EXPECT_TRUE(close());
}

TEST_F(WindowManagerRun, HelpFromTheExportOptionsComesToTheFrontAndTakesInput)
{
    settings("[Settings]\nRun=1\n");
    const qulonglong main = start();
    ASSERT_NE(main, 0u);
    // The save button's menu, its HTML export, the options' Help button.
    const auto shown = [&] {
        return x("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())})
            .split(u'\n', Qt::SkipEmptyParts)
            .size();
    };
    const qsizetype menusBefore = shown();
    const QPoint saveButton = controlCentre("SaveBtn");
    x("xdotool",
      {"windowactivate", "--sync", QString::number(main), "mousemove", "--window", QString::number(main),
       QString::number(saveButton.x()), QString::number(saveButton.y()), "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return shown() > menusBefore; }));  // the menu
    x("xdotool", {"key", "h"});
    const qulonglong options = waitForWindow("^HTML Export$");
    ASSERT_NE(options, 0u);
    const qulonglong help = helpFrom(options);
    ASSERT_NE(help, 0u);

    // The wheel over the page scrolls it; a click in it and a key scroll it back.
    QByteArray before = picture(help);
    x("xdotool",
      {"mousemove", "--window", QString::number(help), "600", "300", "click", "--repeat", "5", "5"});
    EXPECT_TRUE(waitUntil([&] { return picture(help) != before; })) << "the wheel did not reach the help";
    before = picture(help);
    x("xdotool", {"click", "1", "key", "Prior"});
    EXPECT_TRUE(waitUntil([&] { return picture(help) != before; }))
        << "the click and key did not reach the help";

    // Still open, and the help stays once the options are gone.
    ASSERT_NE(window("^HTML Export$"), 0u);
    keys(options, {"Escape"});
    ASSERT_TRUE(waitUntil([&] { return window("^HTML Export$") == 0; }));
    EXPECT_NE(window("^Pictorium Help$"), 0u);
    EXPECT_TRUE(close());
}

TEST_F(WindowManagerRun, StartedWithoutAFileTheIconWindowStaysAboveOtherPrograms)
{
    settings("[Settings]\nRun=1\nShowSeparateWindow=1\n");
    const qulonglong main = start();
    const qulonglong icons = main ? waitForWindow("^Selected icon$") : 0;
    ASSERT_TRUE(main && icons);
    EXPECT_TRUE(waitUntil([&] { return state(icons).contains("_NET_WM_STATE_ABOVE"); }))
        << state(icons).toStdString();

    // Another program's window, brought to the front, stays below it.
    QProcess other;
    other.setProcessEnvironment(environment());
    other.start("xmessage", {"-title", "Another program", "-center", "Another program's window"});
    const qulonglong another = waitForWindow("^Another program$");
    ASSERT_NE(another, 0u);
    x("xdotool", {"windowactivate", "--sync", QString::number(another)});
    ASSERT_TRUE(waitUntil([&] { return above(another, main); }));
    EXPECT_TRUE(above(icons, another));
    other.kill();
    other.waitForFinished(kHangGuard);
    EXPECT_TRUE(close());
}

TEST_F(WindowManagerRun, HelpFromADialogStaysInFrontOfTheMainWindowOnceTheDialogIsGone)
{
    settings("[Settings]\nRun=1\n");
    const qulonglong main = start();
    ASSERT_NE(main, 0u);
    keys(main, {"ctrl+p"});
    const qulonglong print = waitForWindow("^Printing icon");
    ASSERT_NE(print, 0u);
    const qulonglong help = helpFrom(print);
    ASSERT_NE(help, 0u);

    keys(print, {"Escape"});
    ASSERT_TRUE(waitUntil([&] { return window("^Printing icon") == 0; }));
    // The main window has the keys again, and the help is in front of it.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == main; }));
    EXPECT_TRUE(waitUntil([&] { return above(help, main); }));
    EXPECT_TRUE(close());
}

// The first start shows help by itself, and the icon window as the main
// window comes up, which takes the keys back from it: the help stays in
// front.
TEST_F(WindowManagerRun, TheFirstStartsHelpStandsInFrontOfTheMainWindow)
{
    const qulonglong main = start();
    const qulonglong help = main ? waitForWindow("^Pictorium Help$") : 0;
    const qulonglong icons = help ? waitForWindow("^Selected icon$") : 0;
    ASSERT_TRUE(main && help && icons);
    EXPECT_TRUE(waitUntil([&] { return above(help, main) && activeWindow() != 0; }));
    EXPECT_TRUE(above(icons, main));
    EXPECT_TRUE(close());
}

TEST_F(WindowManagerRun, APlacementSavedOnALargerScreenOpensWhollyOnThisOne)
{
    // 850 x 600 at 699,460 on a larger screen; this one is 1024 x 768.
    const QRect screen(0, 0, 1024, 768);
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized);
        settings(QByteArray("[Settings]\nRun=1\nShowSeparateWindow=1\n[Placement]\nLeft=699\nTop=460\n"
                            "Right=1549\nBottom=1060\nMaximized=")
                 + (maximized ? "1" : "0") + "\n");
        const qulonglong main = start();
        const qulonglong icons = main ? waitForWindow("^Selected icon$") : 0;
        ASSERT_TRUE(main && icons);
        if (maximized) {
            ASSERT_TRUE(waitUntil([&] { return frameTopLeft(main) == QPoint(0, 0); }));
            x("wmctrl", {"-r", "Pictorium - ", "-b", "remove,maximized_vert,maximized_horz"});
        }
        // Moved on whole, its size kept: every button of its frame in reach.
        EXPECT_TRUE(waitUntil([&] { return frame(main) == QRect(174, 168, 850, 600); }))
            << frame(main).x() << "," << frame(main).y() << " " << frame(main).width() << "x"
            << frame(main).height();
        EXPECT_TRUE(waitUntil([&] { return screen.contains(frame(icons)); }))
            << frame(icons).x() << "," << frame(icons).y();
        ASSERT_TRUE(close());
        EXPECT_EQ(savedPlacement().join(u' ').toStdString(), "174 168 1024 768 0");
    }
}

TEST_F(WindowManagerRun, AMessageBoxShowsItsWholeCaption)
{
    // The same caption in a window wide enough for it, for what it looks
    // like whole in the window manager's title bar.
    QProcess reference;
    reference.setProcessEnvironment(environment());
    reference.start("xmessage", {"-title", "Pictorium", "-geometry", "500x60+0+0", "A wide window"});
    const qulonglong wide = waitForWindow("^Pictorium$");
    ASSERT_NE(wide, 0u);

    // A run from the command line ends with a short box: "Saved: 1".
    settings("[Settings]\nRun=1\nShowSeparateWindow=0\n");
    const qulonglong main
        = start({"-e", QStringLiteral(FIXTURE_DIR "/groups32.dll"), work.filePath("one.ico")});
    ASSERT_NE(main, 0u);
    qulonglong box = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& id : x("xdotool", {"search", "--onlyvisible", "--name", "^Pictorium$"})
                                     .split(u'\n', Qt::SkipEmptyParts))
            if (id.trimmed().toULongLong() != wide)
                box = id.trimmed().toULongLong();
        return box != 0;
    }));

    // The light pixels of a window's title bar: its caption's, with those
    // of the frame's icon and buttons.
    const auto titleBarInk = [&](qulonglong id) {
        int titleBar = 0;
        const QRect outer = frame(id, &titleBar);
        QProcess shot;
        shot.setProcessEnvironment(environment());
        shot.start(
            "import",
            {"-window", "root", "-crop",
             QStringLiteral("%1x%2+%3+%4").arg(outer.width()).arg(titleBar).arg(outer.x()).arg(outer.y()),
             "-depth", "8", "rgb:-"});
        shot.waitForFinished(kHangGuard);
        const QByteArray rgb = shot.readAllStandardOutput();
        if (rgb.size() != qsizetype {3} * outer.width() * titleBar)
            return -1;
        // Inside the bar's edges, whose light lines go with its width.
        int ink = 0;
        for (int row = 3; row < titleBar - 3; ++row)
            for (int column = 3; column < outer.width() - 3; ++column) {
                const char* pixel = rgb.constData() + 3 * (qsizetype {row} * outer.width() + column);
                ink += uchar(pixel[0]) > 200 && uchar(pixel[1]) > 200 && uchar(pixel[2]) > 200;
            }
        return ink;
    };
    // Once the window manager has drawn it active: the same count twice.
    const auto captionInk = [&](qulonglong id) {
        x("xdotool", {"windowactivate", "--sync", QString::number(id)});
        int ink = -1;
        int last = -1;
        waitUntil([&] {
            last = ink;
            ink = titleBarInk(id);
            return ink > 0 && ink == last;
        });
        return ink;
    };
    const int whole = captionInk(wide);
    const int shown = captionInk(box);
    EXPECT_GT(whole, 0);
    EXPECT_EQ(shown, whole) << "the box is " << frame(box).width() << " pixels wide";

    // Closed by its frame's close button, asked again while it is still up:
    // a key could come before the box has the focus, and one pressed again
    // after it has gone would land in the main window.
    const auto boxShown = [&] {
        return x("xdotool", {"search", "--onlyvisible", "--name", "^Pictorium$"})
            .split(u'\n', Qt::SkipEmptyParts)
            .contains(QString::number(box));
    };
    EXPECT_TRUE(waitUntil([&] {
        if (boxShown())
            x("wmctrl", {"-i", "-c", QString::number(box)});
        return !boxShown();
    }));
    reference.kill();
    reference.waitForFinished(kHangGuard);
    EXPECT_TRUE(close());
}
