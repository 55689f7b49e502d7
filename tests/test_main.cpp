// The program itself, started with no display: batch exports end the
// process with a status, and their files are checked by real readers.
#include "CostCorpus.h"
#include "HangGuard.h"
#include "IcoBuilder.h"
#include "InstalledProgram.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>

namespace {

// The fixture folder comes from the FIXTURE_DIR build macro. kSource is the module most exports
// use; the error test shows it holds 3 icons.
const QString kFixtures = QStringLiteral(FIXTURE_DIR);
const QString kSource = kFixtures + QStringLiteral("/groups32.dll");

// The result of an external checker. status stays -1 when the checker timed out or did not exit
// normally, and out holds stdout followed by stderr.
struct Tool {
    int status = -1;
    QString out;
};

// A real reader of the output.
Tool tool(const QString& program, const QStringList& args)
{
    // Waits at most kHangGuard for the checker; if it has not finished by then, the default Tool
    // with status -1 and no output is returned.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kHangGuard))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
}

// "file -b" prints only the description without the file name, so callers can test it with
// startsWith or contains.
QString fileType(const QString& path) { return tool("file", {"-b", path}).out; }

// Every file under Dir, by its path from there, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& dir)
{
    // Keys are paths relative to dir, including hidden files and those in subfolders, so two
    // snapshots compare both names and bytes. A file that cannot be opened is recorded as "?".
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(dir).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return files;
}

// Runs the installed binary from installed with a chosen environment and working folder, and
// returns its exit status and stderr as an Outcome.
class Program : public InstalledProgram {
protected:
    // Runs with batchEnvironment() and, unless another folder is given, with work as the working
    // directory.
    Outcome run(const QStringList& args, const QString& workDir = {})
    {
        return runWith(batchEnvironment(), args, workDir);
    }
    // What cron or `env -i` gives: a path and a home, nothing of a session.
    QProcessEnvironment plainEnvironment() const
    {
        // Starts from an empty environment, so only PATH and HOME are set: no display and no
        // session or runtime folder variables.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", home.path());
        return env;
    }
    Outcome runWith(const QProcessEnvironment& env, const QStringList& args, const QString& workDir = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workDir.isEmpty() ? work.path() : workDir);
        p.start(installed.filePath("pictorium"), args);
        // EXPECT rather than ASSERT, so a run that times out still returns an Outcome. A crash or
        // kill gives status -1.
        EXPECT_TRUE(p.waitForFinished(kHangGuard));
        Outcome o {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromLocal8Bit(p.readAllStandardError())};
        // Every run fails the test if stderr carries an AddressSanitizer, LeakSanitizer or
        // undefined-behaviour report, whatever the test itself checks.
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
            EXPECT_FALSE(o.err.contains(QLatin1String(report))) << o.err.toStdString();
        return o;
    }
    QString out(const QString& name) const { return work.filePath(name); }
};

}  // namespace

TEST_F(Program, ExportsEveryFormatAndKind)
{
    struct Case {
        const char* dest;
        QStringList switches;
        int saved;  // -1: no count message
        std::function<void(const QString&)> check;
    };
    // Returns a checker that expects the "file" description of the output to start with the given
    // kind.
    const auto picture = [](const char* kind) {
        return [kind](const QString& path) {
            EXPECT_TRUE(fileType(path).startsWith(kind)) << fileType(path).toStdString();
        };
    };
    // "icotool -l" lists each entry of an icon file; a listing with "--icon" and status 0 means
    // the file reads as an icon.
    const auto icon = [](const QString& path) {
        const Tool t = tool("icotool", {"-l", path});
        EXPECT_EQ(t.status, 0);
        EXPECT_TRUE(t.out.contains("--icon")) << t.out.toStdString();
    };
    const auto png = [](const QString& path) { EXPECT_EQ(tool("pngcheck", {path}).status, 0); };
    // For exports to a folder: exactly 3 files must match the pattern, one per icon of kSource,
    // and each must pass the given check.
    const auto eachOf = [](QString pattern, std::function<void(const QString&)> check) {
        return [pattern, check](const QString& folder) {
            const QStringList files = QDir(folder).entryList({pattern}, QDir::Files);
            EXPECT_EQ(files.size(), 3) << folder.toStdString();
            for (const QString& f : files)
                check(folder + u'/' + f);
        };
    };
    // The destination's extension picks the format. A name with no extension is a folder with one
    // file per icon. saved is the count the program reports on stderr, and -1 means stderr must be
    // empty.
    const Case cases[] = {
        {"one.ico", {}, 2, icon},
        {"one.bmp", {}, 1, picture("PC bitmap")},
        {"one.jpg", {}, 1, picture("JPEG image data")},
        {"one.emf", {"-iconindex=2"}, 1, picture("Windows Enhanced Metafile")},
        {"one.gif", {"-grayscale"}, 1, picture("GIF image data")},
        {"one.png", {"-iconindex=3"}, 1, png},
        {"all.png", {"-alliconsasoneimage"}, -1, png},
        {"all.jpeg", {"-alliconsasoneimage"}, -1, picture("JPEG image data")},
        {"icons", {"-iconindex=0"}, 3, eachOf("*.ico", icon)},
        {"pictures",
         {"-iconindex=0", "-desttype=Metafile"},
         3,
         eachOf("*.emf", picture("Windows Enhanced Metafile"))},
        {"small", {"-iconindex=0", "-desttype=png", "-iconsizesmall"}, 3, eachOf("*.png", png)},
        {"page.html",
         {"-htmldestimagetype=gif", "-includenumbers", "-drawborders"},
         3,
         [&](const QString& path) {
             EXPECT_TRUE(fileType(path).startsWith("HTML document")) << fileType(path).toStdString();
             // An HTML export also writes its pictures into a "page_files" folder beside the page,
             // and each of the 3 must be a GIF.
             eachOf("*.gif", picture("GIF image data"))(out("page_files"));
         }},
        {"table.dbf",
         {"-dbasefieldname=PICTURES_OF_ICONS", "-dbasedesttype=png"},
         3,
         [&](const QString& path) {
             EXPECT_TRUE(fileType(path).contains("with memo")) << fileType(path).toStdString();
             // A dBase export writes a companion "table.dbt" memo file next to "table.dbf".
             EXPECT_TRUE(fileType(out("table.dbt")).contains("DBT"))
                 << fileType(out("table.dbt")).toStdString();
         }},
        {"doc.pdf",
         {"-includenumbers"},
         3,
         [](const QString& path) {
             EXPECT_EQ(tool("qpdf", {"--check", path}).status, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        const Outcome o = run(QStringList {"-e", kSource, out(c.dest)} + c.switches);
        EXPECT_EQ(o.status, 0);
        // With a count, stderr must hold exactly one line, for example "...: Saved: 3\n" for a
        // folder export of the 3 icons.
        EXPECT_EQ(o.err, c.saved < 0 ? QString() : QString("Pictorium: Saved: %1\n").arg(c.saved));
        c.check(out(c.dest));
    }
}

// The type of an export is read from the extension without case, but a name
// that differs from another only in case is a file of its own, and so is
// every file that goes with it: the earlier export stays as it was.
TEST_F(Program, NamesThatDifferOnlyInCaseAreFilesOfTheirOwn)
{
    const QString other = kFixtures + QStringLiteral("/system/shell32.dll");
    struct Case {
        const char* first;
        const char* second;
        QStringList added;  // by the second export
    };
    // added lists every file the second export must create: the main file plus its companion memo
    // file or image folder, each spelled with the second name's case.
    const Case cases[] = {
        {"t.dbf", "t.DBF", {"t.DBF", "t.DBT"}},
        {"Page.html",
         "Page.HTML",
         {"Page.HTML", "Page_FILES/ico_shell32_dll0001.png", "Page_FILES/ico_shell32_dll0002.png",
          "Page_FILES/ico_shell32_dll0003.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        QTemporaryDir dir;
        const QString first = dir.filePath(c.first);
        const QString second = dir.filePath(c.second);
        Outcome o = run({"-e", kSource, first, "-closewhendone"});
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        // A snapshot of all names and bytes after the first export, compared with what remains
        // once the second export's own files are removed.
        const QMap<QString, QByteArray> earlier = filesUnder(dir.path());
        o = run({"-e", other, second, "-closewhendone"});
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        QMap<QString, QByteArray> now = filesUnder(dir.path());
        // QMap::remove returns the number of entries removed, so 1 means the file was written.
        // Anything left after the loop must be exactly the earlier snapshot.
        for (const QString& name : c.added)
            EXPECT_TRUE(now.remove(name) == 1) << name.toStdString() << " was not written";
        // The names are compared first, as joined strings, so a stray or missing file shows by
        // name before the byte comparison below.
        EXPECT_EQ(now.keys().join(u' ').toStdString(), earlier.keys().join(u' ').toStdString());
        EXPECT_TRUE(now == earlier) << "the earlier export changed";
    }
    // Each is whole, and the second shows the other file's icons.
    QTemporaryDir dir;
    // All four exports go into one folder, so the files that differ only in case exist side by
    // side and can be read against each other.
    for (const char* dest : {"t.dbf", "Page.html"})
        ASSERT_EQ(run({"-e", kSource, dir.filePath(dest), "-closewhendone"}).status, 0);
    for (const char* dest : {"t.DBF", "Page.HTML"})
        ASSERT_EQ(run({"-e", other, dir.filePath(dest), "-closewhendone"}).status, 0);
    EXPECT_TRUE(fileType(dir.filePath("t.DBF")).contains("with memo"));
    EXPECT_TRUE(fileType(dir.filePath("t.DBT")).contains("DBT"))
        << fileType(dir.filePath("t.DBT")).toStdString();
    const QMap<QString, QByteArray> files = filesUnder(dir.path());
    // Each table has its own memo file: "t.DBT" from the second export differs from "t.dbt" from
    // the first.
    EXPECT_NE(files.value("t.DBT"), files.value("t.dbt"));
    // Each page links to its own picture folder, spelled in the page's case, with picture names
    // taken from its own source module.
    EXPECT_TRUE(files.value("Page.HTML").contains("<img src=\"Page_FILES/ico_shell32_dll0003.png\""));
    EXPECT_TRUE(files.value("Page.html").contains("<img src=\"Page_files/ico_groups32_dll0003.png\""));
}

TEST_F(Program, ErrorsEndWithStatusOne)
{
    const QString missing = kFixtures + "/missing.dll";
    struct Case {
        const char* what;
        QStringList args;
        QString err;
    };
    // The missing-destination case uses the slash form "/E", so that spelling must be accepted as
    // the export switch.
    const Case cases[] = {
        {"a missing source",
         {"-e", missing, out("x.png"), "-closewhendone"},
         "Pictorium: Command line error:\nFile does not exist:\n" + missing + "\n"},
        {"a missing destination",
         {"/E", kSource},
         "Pictorium: Command line error:\nNo destination is given for the export.\n"},
        {"an icon the file does not have",
         {"-e", kSource, out("x.png"), "-iconindex=9"},
         "Pictorium: \"" + kSource + "\" has 3 icon(s); there is no icon 9.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
    }
    // None of the failed runs may leave anything in the working folder, not even a partial
    // "x.png".
    EXPECT_TRUE(QDir(work.path()).isEmpty());
}

TEST_F(Program, ClosesWhenDoneWithoutAMessage)
{
    const Outcome o = run({"-e", kSource, out("x.png"), "-closewhendone"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, QString());
    EXPECT_EQ(tool("pngcheck", {out("x.png")}).status, 0);
    // Its settings went beside the copy, and to the test's own home.
    EXPECT_TRUE(QFile::exists(installed.filePath("gharv.ini")));
}

// Skipped when no virtual display can be started. Otherwise each case writes a settings file that
// gives the program a notice or extra work at start-up, and the export must still finish with
// status 0.
TEST_F(Program, ClosesWhenDoneOnADisplay)
{
    const VirtualDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    // Made into a UTF-16 file below: the two bytes shown come first, then the string's code units,
    // size()*2 bytes because each unit is two bytes.
    const QString utf16 = QStringLiteral("[Settings]\r\nRun=0\r\n");
    struct Case {
        const char* what;
        QByteArray ini;
    };
    const Case cases[] = {
        // The panel left open starts a search in the window's first turns.
        {"find panel open", "[Settings]\nRun=2\nShowSeparateWindow=0\n[Placement]\nFindPanelVisible=1\n"},
        // Settings that cannot be used, on a first run without the help
        // file: both are notices that must not hold the export up.
        {"settings in UTF-16",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2)},
    };
    QProcessEnvironment env = batchEnvironment();
    env.insert("DISPLAY", display.name());
    // String-literal concatenation builds the suppressions path from SOURCE_DIR at compile time.
    env.insert("LSAN_OPTIONS", "suppressions=" SOURCE_DIR "/tests/support/lsan-display.supp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings file is rewritten before each case, so one case's settings never carry over
        // to the next.
        QFile ini(installed.filePath("gharv.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.ini);
        ini.close();
        // The old output is removed first, so pngcheck judges the file this run wrote.
        QFile::remove(out("x.png"));
        const Outcome o = runWith(env, {"-e", kSource, out("x.png"), "-closewhendone"});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(tool("pngcheck", {out("x.png")}).status, 0);
    }
}

// Compares each run on a display with the same arguments run without one. After OK is pressed on
// the box and the window is closed, the exit code and stderr must match.
TEST_F(Program, OnADisplayAFailedExportEndsWithStatusOneOnceTheWindowCloses)
{
    const VirtualDisplay display;
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    const QString wmctrl = QStandardPaths::findExecutable("wmctrl");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (display.name().isEmpty() || xdotool.isEmpty() || wmctrl.isEmpty() || openbox.isEmpty())
        GTEST_SKIP() << "needs Xvfb, openbox, xdotool and wmctrl";
    QProcessEnvironment env = batchEnvironment();
    env.insert("DISPLAY", display.name());
    env.insert("LSAN_OPTIONS",
               "print_suppressions=0:suppressions=" SOURCE_DIR "/tests/support/lsan-display.supp");
    // A window manager, which closes a window as a user's click on its
    // close button does.
    QProcess manager;
    manager.setProcessEnvironment(env);
    manager.start(openbox, {"--sm-disable"});
    ASSERT_TRUE(manager.waitForStarted(kHangGuard));
    // Runs an X helper on the test's display and returns its stdout split into non-empty lines.
    const auto x = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(kHangGuard);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const auto programWindows = [&] {
        // The IDs of visible windows whose title begins with the program's name.
        return x(xdotool, {"search", "--onlyvisible", "--name", "^Pictorium"});
    };
    // Polls every 100 ms until done() holds or kHangGuard ms pass, then returns one final check,
    // so a late success still counts.
    const auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < kHangGuard)
            QThread::msleep(100);
        return done();
    };

    const QStringList cases[] = {
        {"-e", kFixtures + "/missing.dll", out("x.png"), "-closewhendone"},
        {"-e", kSource, out("x.png"), "-iconindex=9", "-closewhendone"},
        {"-e", kSource, out("x.png")},  // a good one: its count in a box
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // The run without a display gives the expected status and stderr; its output file is
        // removed so the display run writes its own.
        const Outcome headless = run(args);
        QFile::remove(out("x.png"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(installed.filePath("pictorium"), args);
        // The window and its box; OK on the box, then the window closed.
        ASSERT_TRUE(waitFor([&] { return programWindows().size() == 2; })) << programWindows().size();
        // Return is sent again on every poll, with a 200 ms pause, until only the main window is
        // left.
        ASSERT_TRUE(waitFor([&] {
            x(xdotool, {"key", "Return"});
            QThread::msleep(200);
            return programWindows().size() == 1;
        }));
        // "wmctrl -c" closes the window matching the title, as a click on its close button would.
        x(wmctrl, {"-c", "Pictorium"});
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), headless.status);
        // On success stderr must be empty; on failure it must repeat the message the run without a
        // display printed.
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()).toStdString(),
                  headless.status == 0 ? "" : headless.err.toStdString());
    }
    manager.terminate();
    manager.waitForFinished(5000);
}

// On a display, a signal that comes once an export is in place: the program
// tells the window's run, which ends as when the window is closed, its box
// of the count included, with status 0.
TEST_F(Program, OnADisplayASignalOnceTheExportIsInPlaceEndsTheRunAsDone)
{
#ifdef KILL_AT_RENAME
    // Compiled only when KILL_AT_RENAME is defined; otherwise the test body is empty and it
    // passes.
    const VirtualDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    QProcessEnvironment env = batchEnvironment();
    env.insert("DISPLAY", display.name());
    env.insert("LSAN_OPTIONS", "suppressions=" SOURCE_DIR "/tests/support/lsan-display.supp");
    env.insert("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0");
    // The preloaded library and the settings below send SIGTERM at the process's first rename,
    // which for a PDF export happens once the finished document is in place.
    env.insert("LD_PRELOAD", KILL_AT_RENAME);
    // A document is one file: its rename is the run's first.
    env.insert("KILL_AT_RENAME", "1");
    env.insert("KILL_AT_RENAME_AFTER", "1");
    env.insert("KILL_AT_RENAME_SIGNAL", QString::number(SIGTERM));
    // No "-closewhendone", so the run's count box would normally be shown. The signal must still
    // end the run with status 0 and a PDF that qpdf accepts.
    const Outcome o = runWith(env, {"-e", kSource, out("doc.pdf")});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(tool("qpdf", {"--check", out("doc.pdf")}).status, 0);
#endif
}

TEST_F(Program, PlainEnvironmentLeavesStandardErrorToTheProgram)
{
    // The PNG image of this icon has a text chunk with a wrong check sum:
    // the image decodes, and the PNG library warns about the chunk.
    fixture::IcoImage image = fixture::pngImage(32, 32, 9);
    const fixture::ByteVec chunk = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 'b', 'c', 'd', 0, 0, 0, 0};
    image.data.insert(image.data.begin() + 33, chunk.begin(), chunk.end());
    const QString ico = work.filePath("warns.ico");
    fixture::writeFile(QFile::encodeName(ico).toStdString(), fixture::icoFile({image}));

    // Two exports of the icon whose chunk warns, plus a PDF and a folder of PNGs. With the plain
    // environment, each must exit 0 and leave stderr empty.
    const QStringList exports[] = {
        {"-e", ico, out("warns.png"), "-closewhendone"},
        {"-e", ico, out("warns.bmp"), "-closewhendone"},
        {"-e", kSource, out("doc.pdf"), "-closewhendone"},
        {"-e", kSource, out("pictures"), "-iconindex=0", "-desttype=png", "-closewhendone"},
    };
    for (const QStringList& args : exports) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome o = runWith(plainEnvironment(), args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err.toStdString(), "");
    }
    EXPECT_EQ(tool("pngcheck", {out("warns.png")}).status, 0);

    // Asked for, the toolkit's messages come through; and none of them is
    // about a runtime folder that a batch export has no use for.
    QProcessEnvironment debug = plainEnvironment();
    // The PICTORIUM_DEBUG variable lets the toolkit's messages through, so the PNG library's
    // warning must appear on stderr.
    debug.insert("PICTORIUM_DEBUG", "1");
    const Outcome o = runWith(debug, {"-e", ico, out("again.png"), "-closewhendone"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.err.contains("libpng warning")) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("XDG_RUNTIME_DIR")) << o.err.toStdString();
}

TEST_F(Program, SettingsFileThatIsAFifoNeitherStallsNorIsReplaced)
{
    // The settings path is made a FIFO before the run. A read from it would wait for a writer, so
    // a finished run shows that the program did not stall on it.
    const QString fifo = installed.filePath("gharv.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Outcome o = run({"-e", kSource, out("x.png"), "-closewhendone"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err.toStdString(), "");
    struct stat st {};
    // lstat examines the path itself, so S_ISFIFO confirms the FIFO was left in place and not
    // replaced by a regular file.
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Program, WithoutAnExportItNeedsADisplay)
{
    // Run once with no arguments and once with only a source. Without a display, both must fail
    // with status 1 and name the "-e" form.
    for (const QStringList& args : {QStringList {}, QStringList {kSource}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.err.contains("needs a display")) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains("-e ")) << o.err.toStdString();
    }
}

TEST_F(Program, RelativePathsAreTakenFromTheStartFolder)
{
    QDir(work.path()).mkdir("in");
    ASSERT_TRUE(QFile::copy(kSource, out("in/my icons.dll")));
    // An unquoted path with a blank is not one: with -e the arguments are
    // the source and the destination as given.
    Outcome o = run({"-e", "in/my icons.dll", "doc.pdf", "-closewhendone"});
    // "in/my icons.dll" and "doc.pdf" are resolved against work, the run's start folder, and the
    // blank in the name is kept as one argument.
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(tool("qpdf", {"--check", out("doc.pdf")}).status, 0);
    o = run({"-e", "in/my icons.dll", "numbered", "-iconindex=0", "-desttype=gif", "-closewhendone"});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    // The file names keep the blank from the source name, and "?" matches the single last digit,
    // so there are 3 numbered GIFs.
    EXPECT_EQ(QDir(out("numbered")).entryList({"ico_my icons_dll000?.gif"}, QDir::Files).size(), 3);
}

// 65,535 groups that share one tiny picture, from a module of half a
// megabyte: the document stays within the run's output budget, so it is
// written whole, or refused through that budget.
TEST_F(Program, ADocumentOfManySharedGroupsIsWrittenWholeOrRefused)
{
    // Builds a module of 65,535 icon groups that all share one 16x16 picture, and writes it as the
    // export's source.
    const fixture::ByteVec module = fixture::moduleOfSharedGroups(fixture::dibImage(16, 16, 4), 65535);
    QFile file(out("tiny.dll"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(module.data()), qint64(module.size())),
              qint64(module.size()));
    file.close();
    const Outcome o = run({"-e", out("tiny.dll"), out("doc.pdf"), "-closewhendone"});
    // Refusal is an accepted outcome only with the budget message and no "doc.pdf" left behind.
    if (o.status == 1) {
        EXPECT_TRUE(o.err.contains("would write more than")) << o.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out("doc.pdf")));
        return;
    }
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    const Tool check = tool("qpdf", {"--check", out("doc.pdf")});
    EXPECT_EQ(check.status, 0) << check.out.toStdString();
    // "pdfimages -list" prints two header lines and then one line per image, so a whole document
    // gives 2 + 65535 lines.
    EXPECT_EQ(tool("pdfimages", {"-list", out("doc.pdf")}).out.count(u'\n'), 2 + 65535);
}
