// The program itself, started with no display, where an export fails:
// every failure ends with its reason on standard error and status 1, and
// nothing is counted, left half-written or replaced.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "CostCorpus.h"
#include "FileBytes.h"
#include "HangGuard.h"
#include "InstalledProgram.h"
#include "PeBuilder.h"
#include "WriteFaults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kFixtures = QStringLiteral(FIXTURE_DIR);
const QString kSource = kFixtures + QStringLiteral("/groups32.dll");

struct RunOptions {
    rlim_t fileSizeLimit = 0;     // 0: none
    bool limitSignalled = false;  // the limit's signal left as a shell leaves it, not ignored
    bool withoutRootRights = false;
};

using fixture::readAll;
using fixture::writeFile;

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                               QDir::Name);
}

// Every file and folder below Dir, by its path from there, sorted.
QStringList tree(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// What tree(Dir) lists, each file with its bytes.
QStringList contents(const QString& dir)
{
    QStringList files;
    for (const QString& name : tree(dir))
        files << name + u' ' + QString::fromLatin1(readAll(dir + u'/' + name).toHex());
    return files;
}

// A module of Groups groups, each of an image of its own, so that reading
// its icons takes a while.
fixture::ByteVec moduleOfDistinctGroups(int groups)
{
    std::vector<fixture::PeRes> resources;
    for (int g = 1; g <= groups; ++g) {
        const uint16_t id = static_cast<uint16_t>(g);
        const fixture::IcoImage image = fixture::dibImage(48, 48, 32, id);
        resources.push_back({3, {}, id, {}, 0x409, image.data});
        resources.push_back({14, {}, id, {}, 0x409, fixture::groupResource({image}, {id})});
    }
    return fixture::buildPe(resources).bytes;
}

void writeModule(const QString& path, const fixture::ByteVec& module)
{
    writeFile(path, QByteArray(reinterpret_cast<const char*>(module.data()), qsizetype(module.size())));
}

// Renames From over To.
void renameOver(const QString& from, const QString& to)
{
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// The descriptor by which process Pid holds the file Path open, or -1.
int openDescriptor(qint64 pid, const QString& path)
{
    const QByteArray fds = QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit();
    DIR* dir = opendir(fds.constData());
    if (!dir)
        return -1;
    int held = -1;
    while (const dirent* e = readdir(dir)) {
        char target[4096];
        const ssize_t n = readlinkat(dirfd(dir), e->d_name, target, sizeof target);
        if (n > 0 && QFile::decodeName(QByteArray(target, n)) == path)
            held = atoi(e->d_name);
    }
    closedir(dir);
    return held;
}

// Gives every file below Dir bytes of its own, which no export writes.
void markEarlier(const QString& dir)
{
    for (const QString& name : tree(dir))
        if (QFileInfo(dir + u'/' + name).isFile())
            writeFile(dir + u'/' + name, "earlier " + name.toUtf8());
}

class ProgramFailures : public InstalledProgram {
protected:
    Outcome run(const QStringList& args, const RunOptions& options = {})
    {
        QProcessEnvironment env = batchEnvironment();
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        if (options.fileSizeLimit)
            p.setChildProcessModifier([limit = options.fileSizeLimit, signalled = options.limitSignalled] {
                fixture::FileSizeLimit::applyInChild(limit);
                if (signalled)
                    std::signal(SIGXFSZ, SIG_DFL);
            });
        if (options.withoutRootRights && geteuid() == 0) {
            // Root reads every file; without these rights a file's mode counts.
            p.start("setpriv",
                    QStringList {"--bounding-set=-dac_override,-dac_read_search", "--",
                                 installed.filePath("pictorium")}
                        + args);
        } else {
            p.start(installed.filePath("pictorium"), args);
        }
        EXPECT_TRUE(p.waitForFinished(kHangGuard));
        Outcome o {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromLocal8Bit(p.readAllStandardError())};
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
            EXPECT_FALSE(o.err.contains(QLatin1String(report))) << o.err.toStdString();
        return o;
    }
    QString out(const QString& name) const { return work.filePath(name); }

    // Runs the program with Args and calls Change once Ready(pid) holds, or
    // when the run ends first; Running says whether it still ran then.
    Outcome runChanging(const QStringList& args, const std::function<bool(qint64)>& ready,
                        const std::function<void()>& change, bool& running)
    {
        QProcess p;
        p.setProcessEnvironment(batchEnvironment());
        p.setWorkingDirectory(work.path());
        p.start(installed.filePath("pictorium"), args);
        EXPECT_TRUE(p.waitForStarted(kHangGuard));
        bool finished = false;
        QElapsedTimer waited;
        waited.start();
        while (!(finished = p.waitForFinished(0)) && !ready(p.processId()) && waited.elapsed() < kHangGuard)
            usleep(200);
        running = !finished && p.state() == QProcess::Running;
        change();
        if (!finished) {
            EXPECT_TRUE(p.waitForFinished(kHangGuard));
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

    // The batch environment with Signal sent at the Nth rename of the run,
    // just before it or just after.
    QProcessEnvironment atRename(int n, bool after, int signal = SIGKILL) const
    {
        QProcessEnvironment env = batchEnvironment();
#ifdef KILL_AT_RENAME
        env.insert("LD_PRELOAD", KILL_AT_RENAME);
#endif
        env.insert("KILL_AT_RENAME", QString::number(n));
        env.insert("KILL_AT_RENAME_AFTER", after ? "1" : "0");
        env.insert("KILL_AT_RENAME_SIGNAL", QString::number(signal));
        env.insert("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0");
        return env;
    }

    // A failed run: status 1, no count, and its reason on standard error.
    void expectFailure(const Outcome& o, const QString& says)
    {
        EXPECT_EQ(o.status, 1) << o.err.toStdString();
        EXPECT_FALSE(o.err.contains(QLatin1String("Saved:"))) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(says))
            << "wanted: " << says.toStdString() << "\ngot: " << o.err.toStdString();
    }
};

// Every kind of export onto files that exist, with the file system failing
// under the writer: the old files stay whole.
struct KindCase {
    const char* what;
    const char* dest;  // relative to the destination folder
    QStringList switches;
    QStringList existing;  // files of the destination folder that hold "old" before and after
};

const KindCase kKinds[] = {
    {"PNG onto a good file", "old.png", {}, {"old.png"}},
    {"BMP onto a good file", "old.bmp", {}, {"old.bmp"}},
    {"an icon file", "old.ico", {}, {"old.ico"}},
    {"every icon as icon files", "icons", {"-iconindex=0"}, {"icons/ico_groups32_dll0001.ico"}},
    {"every icon as PNG", "pngs", {"-iconindex=0", "-desttype=png"}, {"pngs/ico_groups32_dll0001.png"}},
    {"an HTML page", "page.htm", {}, {"page.htm"}},
    {"a dBASE table", "table.dbf", {"-dbasedesttype=png"}, {"table.dbf", "table.dbt"}},
    {"a PDF document", "doc.pdf", {}, {"doc.pdf"}},
};

}  // namespace

TEST_F(ProgramFailures, AWriteFaultReplacesNothingAndCountsNothing)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.what);
        QDir(work.path()).removeRecursively();
        QDir().mkpath(work.path());
        for (const QString& name : c.existing) {
            QDir().mkpath(QFileInfo(out(name)).absolutePath());
            writeFile(out(name), "old");
        }
        for (const QStringList& closing : {QStringList {}, QStringList {"-closewhendone"}}) {
            const Outcome o = run(QStringList {"-e", kSource, out(c.dest)} + c.switches + closing,
                                  {.fileSizeLimit = 200});
            expectFailure(o, QStringLiteral("File too large"));
        }
        for (const QString& name : c.existing)
            EXPECT_EQ(readAll(out(name)), "old") << name.toStdString();
        // No temporary file, no picture folder of a failed page.
        QStringList existing = c.existing;
        for (const QString& name : c.existing)
            if (name.contains(u'/'))
                existing << name.section(u'/', 0, 0);
        existing.sort();
        EXPECT_EQ(tree(work.path()), existing);
    }
}

TEST_F(ProgramFailures, AFailedPageKeepsTheEarlierPageAndAllItsPictures)
{
    const QString source = kFixtures + QStringLiteral("/system/shell32.dll");
    const QString web = out("web");
    ASSERT_TRUE(QDir().mkpath(web));
    const Outcome first = run({"-e", source, out("web/s.htm")});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const QStringList earlier = contents(web);
    ASSERT_GT(earlier.size(), 3);
    // The page's folder takes no new file, its pictures folder does.
    ASSERT_EQ(chmod(QFile::encodeName(web).constData(), 0555), 0);
    const Outcome o = run({"-e", source, out("web/s.htm"), "-grayscale"}, {.withoutRootRights = true});
    chmod(QFile::encodeName(web).constData(), 0755);
    expectFailure(o, QStringLiteral("Permission denied"));
    EXPECT_EQ(contents(web), earlier);
}

TEST_F(ProgramFailures, AFullDiskReplacesNothingAndSaysSo)
{
    fixture::SmallVolume volume;
    if (!volume.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QByteArray old(3000, 'o');
    for (const QString& name : {QStringLiteral("old.png"), QStringLiteral("old.bmp")})
        writeFile(volume.filePath(name), old);
    volume.fill();
    const struct {
        QString dest;
        QStringList switches;
    } cases[] = {
        {volume.filePath("old.png"), {}},
        {volume.filePath("old.bmp"), {"-closewhendone"}},
        {volume.filePath("old.png"), {"-alliconsasoneimage"}},
        {volume.filePath("doc.pdf"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.dest + ' ' + c.switches.join(' ')).toStdString());
        expectFailure(run(QStringList {"-e", kSource, c.dest} + c.switches),
                      QStringLiteral("No space left on device"));
        EXPECT_EQ(readAll(volume.filePath("old.png")), old);
        EXPECT_EQ(readAll(volume.filePath("old.bmp")), old);
    }
    EXPECT_EQ(entries(volume.path()), (QStringList {".filler", "old.bmp", "old.png"}));
}

TEST_F(ProgramFailures, IconFilesThatCannotBeWrittenFail)
{
    const QString longName = QString(300, u'n') + QStringLiteral(".ico");
    struct Case {
        const char* what;
        QStringList args;
        QString says;
    };
    const Case cases[] = {
        {"a missing folder", {"/missing/dir/x.ico", "-closewhendone"}, "No such file or directory"},
        {"a missing folder, with the count", {"/missing/dir/x.ico"}, "/missing/dir/x.ico"},
        {"a name too long", {out(longName)}, "File name too long"},
        {"every icon into a folder that cannot be made",
         {"/missing/dir/icons", "-iconindex=0", "-desttype=ico"},
         "/missing/dir/icons"},
        {"an .ico copy into a missing folder",
         {"/missing/dir/x.ico", "-closewhendone"},
         "/missing/dir/x.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source
            = QString(c.what).contains(".ico copy") ? kFixtures + "/icons/mixed.ico" : kSource;
        expectFailure(run(QStringList {"-e", source} + c.args), c.says);
    }
    EXPECT_TRUE(entries(work.path()).isEmpty());
}

TEST_F(ProgramFailures, SourcesWithoutIconsFail)
{
    writeFile(out("empty.dll"), {});
    writeFile(out("corrupt.dll"), QByteArray("MZ") + QByteArray(500, 'x'));
    writeFile(out("empty.ico"), {});
    writeFile(out("one.ico"), QByteArray(1, '\0'));
    writeFile(out("locked.dll"), readAll(kSource));
    QFile::setPermissions(out("locked.dll"), {});
    const QStringList kinds[] = {
        {"x.ico"},
        {"x.png"},
        {"numbered", "-iconindex=0"},
        {"numbered", "-iconindex=0", "-desttype=png"},
        {"x.html"},
        {"x.dbf"},
        {"x.pdf"},
    };
    const struct {
        QString source;
        QString says;
        bool withoutRootRights;
    } sources[] = {
        {out("empty.dll"), "empty.dll\" holds no icons.", false},
        {out("corrupt.dll"), "corrupt.dll\" holds no icons.", false},
        {kFixtures + "/noicons.dll", "noicons.dll\" holds no icons.", false},
        {out("locked.dll"), "Cannot read \"" + out("locked.dll") + "\": Permission denied", true},
    };
    // As root the unreadable file needs setpriv to be so.
    const bool canLock = geteuid() != 0 || !QStandardPaths::findExecutable("setpriv").isEmpty();
    QDir(work.path()).mkdir("dest");
    for (const auto& s : sources) {
        if (s.withoutRootRights && !canLock)
            continue;
        for (const QStringList& kind : kinds) {
            SCOPED_TRACE((s.source + " -> " + kind.join(' ')).toStdString());
            const Outcome o = run(QStringList {"-e", s.source, out("dest/" + kind[0])} + kind.mid(1),
                                  {.withoutRootRights = s.withoutRootRights});
            // A module without icons shows its type's icon, which a picture of
            // icon 1 may save; nothing else is written from it.
            if ((s.source.endsWith("noicons.dll") || s.source.endsWith("corrupt.dll"))
                && kind == QStringList {"x.png"}) {
                EXPECT_EQ(o.status, 0) << o.err.toStdString();
                QFile::remove(out("dest/x.png"));
                continue;
            }
            expectFailure(o, s.says);
            EXPECT_TRUE(entries(out("dest")).isEmpty()) << entries(out("dest")).join(' ').toStdString();
        }
    }
    // A corrupt .ico is not copied as an icon.
    for (const char* name : {"empty.ico", "one.ico"}) {
        SCOPED_TRACE(name);
        expectFailure(run({"-e", out(name), out("dest/x.ico")}), out(name) + "\" holds no icons.");
        EXPECT_TRUE(entries(out("dest")).isEmpty());
    }
}

TEST_F(ProgramFailures, ValuesAndNamesThatDoNotWorkAreSaidAsTheyAre)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(out("fifo.dll")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(out("loop1.dll"), out("loop2.dll")));
    ASSERT_TRUE(QFile::link(out("loop2.dll"), out("loop1.dll")));
    const QString longPath = out(QString(300, u'p') + QStringLiteral(".dll"));
    const QString oneIcon = kFixtures + QStringLiteral("/icons/mixed.ico");
    struct Case {
        const char* what;
        QStringList args;
        QString says;
    };
    const Case cases[] = {
        {"a sign alone", {"-e", kSource, out("o.png"), "-iconindex=-"}, "\"-\" is not an icon number"},
        {"letters", {"-e", kSource, out("o.png"), "-iconindex=abc"}, "\"abc\" is not an icon number"},
        {"hexadecimal", {"-e", kSource, out("o.png"), "-iconindex=0x1"}, "\"0x1\" is not an icon number"},
        {"too large",
         {"-e", kSource, out("o.png"), "-iconindex=99999999999"},
         "\"99999999999\" is not an icon"},
        {"an unknown type", {"-e", kSource, out("o.xyz"), "-desttype=xyz"}, "Unknown type \"xyz\""},
        {"an unknown picture type of a page",
         {"-e", kSource, out("o.htm"), "-htmldestimagetype=bogus"},
         "Unknown type \"bogus\" in -htmldestimagetype=bogus"},
        {"an unknown picture type of a table",
         {"-e", kSource, out("t.dbf"), "-dbasedesttype=bogus"},
         "Unknown type \"bogus\" in -dbasedesttype=bogus"},
        {"a folder", {"-e", kFixtures, out("o.png")}, "is a folder, not a file"},
        {"a FIFO", {"-e", out("fifo.dll"), out("o.png")}, "is not a regular file"},
        {"a link loop", {"-e", out("loop1.dll"), out("o.png")}, "Too many levels of symbolic links"},
        {"an over-long name", {"-e", longPath, out("o.png")}, "File name too long"},
        {"an icon the file does not have",
         {"-e", oneIcon, out("o.png"), "-iconindex=2"},
         "has 1 icon(s); there is no icon 2"},
        // A missing folder is made one level deep, no more.
        {"a table two missing folders down",
         {"-e", kSource, out("missing/deeper/t.dbf")},
         "missing/deeper/t.dbf"},
        {"a document two missing folders down",
         {"-e", kSource, out("missing/deeper/d.pdf")},
         "missing/deeper/d.pdf"},
    };
    const QStringList before = entries(work.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.args);
        expectFailure(o, c.says);
        EXPECT_FALSE(o.err.contains("File does not exist")) << o.err.toStdString();
        EXPECT_FALSE(o.err.contains("List index out of bounds")) << o.err.toStdString();
        EXPECT_EQ(entries(work.path()), before);
    }
}

TEST_F(ProgramFailures, NamesThatAreNotUtf8AreRefused)
{
#ifdef PICTORIUM_EXE
    // Latin-1 bytes: "\xFC" is u-umlaut as one byte, which UTF-8 cannot be.
    const QByteArray latin1Source = QFile::encodeName(out("m")) + "\xFC.dll";
    FILE* raw = std::fopen(latin1Source.constData(), "wb");
    ASSERT_NE(raw, nullptr);
    const QByteArray bytes = readAll(kSource);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), raw);
    std::fclose(raw);
    // The shell makes the bytes; the program gets them as they are.
    const QString scripts[] = {
        QStringLiteral("exec \"$0\" -e \"$(printf '%s\\374.dll' \"$1\")\" \"$2.png\""),
        QStringLiteral("exec \"$0\" -e \"$3\" \"$(printf '%s\\374.png' \"$2\")\""),
    };
    for (const QString& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        p.setProcessEnvironment(env);
        p.start("sh", {"-c", script, installed.filePath("pictorium"), out("m"), out("o"), kSource});
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        EXPECT_EQ(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains("is not UTF-8 text")) << err.toStdString();
    }
    // Nothing was written, under a replaced name or any other.
    std::vector<std::string> names;
    if (DIR* d = opendir(QFile::encodeName(work.path()).constData())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string> {"m\xFC.dll"});
#endif
}

// A group that names one image 2,000 times would make an .ico far larger
// than its module: the run fails with the reason and writes nothing.
TEST_F(ProgramFailures, AGroupThatNamesAnImageTwiceIsNotSaved)
{
    const fixture::IcoImage image = fixture::dibImage(48, 48, 32, 1);
    const std::vector<fixture::IcoImage> images(2000, image);
    const fixture::ByteVec pe
        = fixture::buildPe(
              {{3, {}, 1, {}, 0, image.data},
               {14, {}, 1, {}, 0, fixture::groupResource(images, std::vector<uint16_t>(2000, 1))}})
              .bytes;
    writeFile(out("twice.dll"), QByteArray(reinterpret_cast<const char*>(pe.data()), qsizetype(pe.size())));
    QDir(work.path()).mkdir("dest");
    for (const QStringList& kind : {QStringList {"x.ico"}, QStringList {"icons", "-iconindex=0"}}) {
        SCOPED_TRACE(kind.join(' ').toStdString());
        expectFailure(run(QStringList {"-e", out("twice.dll"), out("dest/" + kind[0])} + kind.mid(1)),
                      "names the same image more than once");
        EXPECT_TRUE(tree(out("dest")).isEmpty()) << tree(out("dest")).join(' ').toStdString();
    }
}

// Another file renamed over the source while the page is made changes
// nothing of the run, which reads on from the file it opened; the source
// rewritten in place fails it, and the earlier page stays.
TEST_F(ProgramFailures, ASourceChangedDuringTheExportIsReadAsOpenedOrKeepsTheEarlierPage)
{
    // Enough icons that the run is still writing pictures when the source changes.
    const fixture::ByteVec module = fixture::moduleOfSharedGroups(fixture::dibImage(32, 32, 24, 3), 400);
    const QByteArray moduleBytes(reinterpret_cast<const char*>(module.data()), qsizetype(module.size()));
    const QString source = out("many.dll");
    const QString other = out("other.dll");
    writeFile(source, moduleBytes);
    const QString web = out("web");
    ASSERT_TRUE(QDir().mkpath(web));
    ASSERT_TRUE(QDir().mkpath(out("grey")));
    const Outcome first = run({"-e", source, out("web/p.htm")});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const Outcome grey = run({"-e", source, out("grey/p.htm"), "-grayscale"});
    ASSERT_EQ(grey.status, 0) << grey.err.toStdString();
    const QStringList earlier = contents(web);
    const int pictures = static_cast<int>(entries(out("web/p_files")).size());
    ASSERT_EQ(pictures, 400);
    // The new pictures' temporary files show that the source was read.
    const auto reading = [&](qint64) { return !tree(web).filter(QStringLiteral(".pictorium-")).isEmpty(); };
    const QStringList args {"-e", source, out("web/p.htm"), "-grayscale"};

    bool running = false;
    const Outcome rewritten = runChanging(
        args, reading, [&] { writeFile(source, readAll(kSource)); }, running);
    EXPECT_TRUE(running) << "the run ended before the source was rewritten";
    expectFailure(rewritten, source + " changed while it was read");
    EXPECT_TRUE(contents(web) == earlier);

    writeFile(source, moduleBytes);
    ASSERT_TRUE(QFile::copy(kSource, other));
    const Outcome renamedOver = runChanging(
        args, reading, [&] { renameOver(other, source); }, running);
    EXPECT_TRUE(running) << "the run ended before the source was replaced";
    EXPECT_EQ(renamedOver.status, 0) << renamedOver.err.toStdString();
    EXPECT_TRUE(contents(web) == contents(out("grey")));
}

// Every icon as icon files, with another file renamed over the source
// after the run opened it and before it wrote the first group: the groups
// are those of the file it opened, every one of them.
TEST_F(ProgramFailures, ASourceRenamedOverBeforeTheFirstGroupIsWrittenChangesNothing)
{
    const fixture::ByteVec module = moduleOfDistinctGroups(600);
    const QString source = out("many.dll");
    const QString other = out("other.dll");
    writeFile(source, QByteArray(reinterpret_cast<const char*>(module.data()), qsizetype(module.size())));
    const Outcome reference = run({"-e", source, out("ref"), "-iconindex=0"});
    ASSERT_EQ(reference.status, 0) << reference.err.toStdString();
    ASSERT_EQ(entries(out("ref")).size(), 600);
    ASSERT_TRUE(QFile::copy(kSource, other));

    // Once the folder is made, a file the process holds open for a while is
    // the one the run reads its icons from.
    const QString opened = QFileInfo(source).canonicalFilePath();
    int heldBy = -1;
    QElapsedTimer held;
    const auto runHoldsTheSource = [&](qint64 pid) {
        const int fd = QFileInfo(out("icons")).isDir() ? openDescriptor(pid, opened) : -1;
        if (fd != heldBy) {
            heldBy = fd;
            held.start();
        }
        return fd >= 0 && held.elapsed() >= 30;
    };
    bool running = false;
    const Outcome o = runChanging(
        {"-e", source, out("icons"), "-iconindex=0"}, runHoldsTheSource, [&] { renameOver(other, source); },
        running);
    EXPECT_TRUE(running) << "the run ended before the source was replaced";
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains(QLatin1String("index"))) << o.err.toStdString();
    EXPECT_TRUE(contents(out("icons")) == contents(out("ref")));
}

// A run ended by a signal part way through an export: the temporary files it
// made are gone, the earlier export is as it was, and the run ends as that
// signal ends a program.
TEST_F(ProgramFailures, ASignalMidExportRemovesItsTemporaryFilesAndKeepsTheEarlierExport)
{
    // Thousands of groups: the export takes long enough to be caught in it.
    const fixture::ByteVec module = fixture::moduleOfSharedGroups(fixture::dibImage(16, 16, 4, 1), 2000);
    writeFile(out("many.dll"),
              QByteArray(reinterpret_cast<const char*>(module.data()), qsizetype(module.size())));
    const struct {
        int signal;
        const char* dest;
        QStringList switches;
    } cases[] = {
        {SIGTERM, "page.htm", {}},
        {SIGINT, "doc.pdf", {}},
        {SIGHUP, "table.dbf", {"-dbasedesttype=png"}},
        {SIGTERM, "icons", {"-iconindex=0"}},
        {SIGTERM, "pngs", {"-iconindex=0", "-desttype=png"}},
    };
    const QString dest = out("dest");
    const auto temporaries = [&] { return tree(dest).filter(QStringLiteral(".pictorium-")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        QDir(dest).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dest));
        const QStringList args
            = QStringList {"-e", out("many.dll"), dest + u'/' + QLatin1String(c.dest)} + c.switches;
        ASSERT_EQ(run(args).status, 0);
        // Every earlier file differs from its new one.
        markEarlier(dest);
        const QStringList earlier = contents(dest);

        QProcess p;
        p.setProcessEnvironment(batchEnvironment());
        p.setWorkingDirectory(work.path());
        p.start(installed.filePath("pictorium"), args + QStringList {"-grayscale"});
        ASSERT_TRUE(p.waitForStarted(kHangGuard));
        QElapsedTimer waited;
        waited.start();
        // Caught once it writes: a temporary file, or a file it changed.
        while (contents(dest) == earlier && p.state() == QProcess::Running && waited.elapsed() < kHangGuard)
            usleep(500);
        const bool caught = p.state() == QProcess::Running;
        kill(static_cast<pid_t>(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        ASSERT_TRUE(caught) << "the export ended before it was caught";
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p.exitCode(), c.signal);
        EXPECT_EQ(temporaries().join(u' ').toStdString(), "");
        EXPECT_TRUE(contents(dest) == earlier) << "the earlier export changed";
    }
}

// Every kind of export over an earlier one, the program killed just before
// and just after each of its renames, from the first until a run ends on
// its own: each name of the export then holds the whole earlier file or the
// whole new one, and nothing else is left but hidden temporary files.
TEST_F(ProgramFailures, AKillAtAnyRenameLeavesEveryNameAWholeFile)
{
#ifdef KILL_AT_RENAME
    const struct {
        const char* dest;
        QStringList switches;
    } kinds[] = {
        {"icons", {"-iconindex=0"}},
        {"pngs", {"-iconindex=0", "-desttype=png"}},
        {"page.htm", {}},
        {"table.dbf", {"-dbasedesttype=png"}},
        {"doc.pdf", {}},
    };
    // The files of a folder by name, without the date an export writes into
    // a table or document.
    const auto files = [](const QString& dir) {
        std::map<QString, QByteArray> out;
        for (const QString& name : tree(dir)) {
            if (!QFileInfo(dir + u'/' + name).isFile())
                continue;
            QByteArray bytes = readAll(dir + u'/' + name);
            if (name.endsWith(".dbf") && bytes.size() > 4)
                bytes.replace(1, 3, "ymd");
            const qsizetype date = bytes.indexOf("/CreationDate (D:");
            if (date >= 0)
                bytes.replace(date + 17, 14, "yyyyMMddHHmmss");
            out[name] = bytes;
        }
        return out;
    };
    const QString dest = out("dest"), clean = out("clean");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.dest);
        const QStringList switches = kind.switches + QStringList {"-grayscale"};
        QDir(clean).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(clean));
        ASSERT_EQ(run(QStringList {"-e", kSource, clean + u'/' + QLatin1String(kind.dest)} + switches).status,
                  0);
        const auto fresh = files(clean);
        bool finished = false;
        int killed = 0;
        for (int n = 1; !finished; ++n) {
            ASSERT_LT(n, 40);
            for (const bool after : {false, true}) {
                SCOPED_TRACE(
                    QStringLiteral("rename %1, %2").arg(n).arg(after ? "after" : "before").toStdString());
                QDir(dest).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(dest));
                for (const auto& [name, bytes] : fresh) {
                    QDir().mkpath(QFileInfo(dest + u'/' + name).absolutePath());
                    writeFile(dest + u'/' + name, "earlier " + name.toUtf8());
                }
                const auto earlier = files(dest);

                QProcess p;
                p.setProcessEnvironment(atRename(n, after));
                p.setWorkingDirectory(work.path());
                p.start(installed.filePath("pictorium"),
                        QStringList {"-e", kSource, dest + u'/' + QLatin1String(kind.dest)} + switches);
                ASSERT_TRUE(p.waitForFinished(kHangGuard));
                const auto now = files(dest);
                if (p.exitStatus() == QProcess::NormalExit) {
                    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
                    EXPECT_TRUE(now == fresh);
                    finished = true;
                    break;
                }
                ++killed;
                ASSERT_EQ(p.exitCode(), SIGKILL);
                for (const auto& [name, bytes] : now) {
                    if (earlier.count(name)) {
                        EXPECT_TRUE(bytes == earlier.at(name) || bytes == fresh.at(name))
                            << name.toStdString();
                    } else {
                        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(".pictorium-"))
                            << name.toStdString();
                    }
                }
                for (const auto& [name, bytes] : earlier)
                    EXPECT_TRUE(now.count(name)) << name.toStdString() << " is gone";
            }
        }
        // Every file of the export was met before and after its rename.
        EXPECT_GE(killed, 2 * static_cast<int>(fresh.size()));
    }
#endif
}

// A signal caught while the files of an export are renamed into place: until
// the last of them is there, the run puts every earlier file back and ends
// by the signal; from then on the export is done and the run succeeds.
TEST_F(ProgramFailures, ASignalWhileFilesArePutInPlaceUndoesThemOrLetsTheRunSucceed)
{
#ifdef KILL_AT_RENAME
    // A page of 185 files, as of a system library.
    const QString many = out("many.dll");
    writeModule(many, moduleOfDistinctGroups(184));
    const struct {
        const char* dest;
        QString source;
        QStringList switches;
        int signal;
        bool everyRename;  // else from the one before the last
    } kinds[] = {
        {"page.htm", kSource, {}, SIGTERM, true},
        {"table.dbf", kSource, {"-dbasedesttype=png"}, SIGINT, true},
        {"icons", kSource, {"-iconindex=0"}, SIGHUP, true},
        {"doc.pdf", kSource, {}, SIGTERM, true},
        {"page.htm", many, {}, SIGTERM, false},
    };
    const QString dest = out("dest"), clean = out("clean");
    const auto withoutDates = [](QStringList files) {
        for (QString& file : files)
            if (file.contains(".pdf ") || file.contains(".dbf "))
                file = file.section(u' ', 0, 0);
        return files;
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(kind.dest, kind.source).toStdString());
        const auto exportTo = [&](const QString& folder, const QStringList& more) {
            return QStringList {"-e", kind.source, folder + u'/' + QLatin1String(kind.dest)} + kind.switches
                + more;
        };
        QDir(clean).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(clean));
        ASSERT_EQ(run(exportTo(clean, {"-grayscale"})).status, 0);
        const QStringList fresh = withoutDates(contents(clean));
        const int files = static_cast<int>(tree(clean).filter(QRegularExpression("\\.[a-z]+$")).size());
        for (int n = kind.everyRename ? 1 : files - 1; n <= files + 1; ++n) {
            for (const bool after : {false, true}) {
                SCOPED_TRACE(QStringLiteral("rename %1 of %2, %3")
                                 .arg(n)
                                 .arg(files)
                                 .arg(after ? "after" : "before")
                                 .toStdString());
                QDir(dest).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(dest));
                ASSERT_EQ(run(exportTo(dest, {})).status, 0);
                markEarlier(dest);
                const QStringList earlier = contents(dest);

                QProcess p;
                p.setProcessEnvironment(atRename(n, after, kind.signal));
                p.setWorkingDirectory(work.path());
                p.start(installed.filePath("pictorium"), exportTo(dest, {"-grayscale"}));
                ASSERT_TRUE(p.waitForFinished(kHangGuard));
                const QString err = QString::fromLocal8Bit(p.readAllStandardError());
                if (n < files) {
                    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << err.toStdString();
                    EXPECT_EQ(p.exitCode(), kind.signal);
                    EXPECT_TRUE(contents(dest) == earlier) << "the earlier export changed";
                } else {
                    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
                    EXPECT_TRUE(withoutDates(contents(dest)) == fresh) << "the new export is not whole";
                }
            }
        }
    }
#endif
}

// A signal while the settings are rewritten on the way out, once the export
// is in place: the run has succeeded and says so, the settings file is whole
// and no temporary file is left.
TEST_F(ProgramFailures, ASignalOnTheWayOutAfterTheExportLetsTheRunSucceed)
{
#ifdef SIGNAL_AT_SYNC
    const QString dest = out("doc.pdf"), ini = installed.filePath("gharv.ini");
    const QStringList args {"-e", kSource, dest, "-closewhendone"};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A settings file and an export to replace, each synced before its
        // rename.
        ASSERT_EQ(run(args).status, 0);
        writeFile(dest, "earlier");
        const QByteArray settings = readAll(ini);
        ASSERT_FALSE(settings.isEmpty());

        QProcessEnvironment env = batchEnvironment();
        env.insert("LD_PRELOAD", SIGNAL_AT_SYNC);
        env.insert("SIGNAL_AT_SYNC_IN", installed.path());
        env.insert("SIGNAL_AT_SYNC_SIGNAL", QString::number(signal));
        env.insert("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(installed.filePath("pictorium"), args + QStringList {"-grayscale"});
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(readAll(dest).startsWith("%PDF-"));
        EXPECT_EQ(readAll(ini), settings);
        EXPECT_EQ(entries(installed.path()).filter(QStringLiteral(".pictorium-")).join(u' ').toStdString(),
                  "");
        EXPECT_EQ(entries(work.path()).filter(QStringLiteral(".pictorium-")).join(u' ').toStdString(), "");
    }
#endif
}

// A run without a display that has put its export in place tells its count
// on standard error; a pipe there that takes nothing more holds it on the
// way out, where a signal must find the run done.
TEST_F(ProgramFailures, ASignalWhileTheCountWaitsToBeToldEndsTheRunAsDone)
{
    const QString dest = out("doc.pdf");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(dest);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const QByteArray fill(4096, 'x');
        while (::write(ends[1], fill.constData(), fill.size()) > 0) {}
        QProcess p;
        p.setProcessEnvironment(batchEnvironment());
        p.setWorkingDirectory(work.path());
        p.setChildProcessModifier([w = ends[1]] {
            ::dup2(w, STDERR_FILENO);
            ::fcntl(STDERR_FILENO, F_SETFL, 0);
        });
        p.start(installed.filePath("pictorium"), {"-e", kSource, dest});
        ::close(ends[1]);
        ASSERT_TRUE(p.waitForStarted(kHangGuard));
        // Held in its write to standard error once the export is done.
        const QString call = QStringLiteral("/proc/%1/task/%1/syscall").arg(p.processId());
        const auto writing = [&] {
            QFile f(call);
            return f.open(QIODevice::ReadOnly)
                && f.readAll().startsWith(QByteArray::number(SYS_write) + " 0x2 ");
        };
        QElapsedTimer waited;
        waited.start();
        while (!writing() && waited.elapsed() < kHangGuard)
            ::usleep(1000);
        ASSERT_TRUE(writing());
        ASSERT_TRUE(QFileInfo::exists(dest));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        ::close(ends[0]);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(readAll(dest).startsWith("%PDF-"));
        EXPECT_EQ(entries(work.path()).filter(QStringLiteral(".pictorium-")).join(u' ').toStdString(), "");
    }
}

// Standard error a pipe that nobody reads: the failure's status and the
// files written stay as they would be, the message lost.
TEST_F(ProgramFailures, AMessageThatCannotBeWrittenChangesNothing)
{
    const struct {
        const char* what;
        QString source;
        QStringList switches;
        int files;  // pictures written below the destination folder
    } cases[] = {
        {"a source that is not there", "/nonexist", {}, 0},
        {"a module with an icon that cannot be read", kFixtures + "/loader.dll", {"-iconindex=0"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = out("dest");
        QDir(dest).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dest));
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ::close(ends[0]);
        QProcess p;
        p.setProcessEnvironment(batchEnvironment());
        p.setWorkingDirectory(work.path());
        p.setChildProcessModifier([w = ends[1]] {
            std::signal(SIGPIPE, SIG_DFL);
            ::dup2(w, STDERR_FILENO);
        });
        p.start(installed.filePath("pictorium"),
                QStringList {"-e", c.source, dest + "/a.png", "-closewhendone"} + c.switches);
        ::close(ends[1]);
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(tree(dest).filter(QRegularExpression("/ico_[^/]*\\.png$")).size(), c.files);
    }
}

// The image thread made or not: known from its making however slowly it
// starts, and made on the program's own event loop without a display. A
// thread of the program's that cannot be made ends the run with its reason.
TEST_F(ProgramFailures, TheImageThreadIsKnownFromItsMaking)
{
#ifdef IMAGE_THREAD_FAULTS
    const struct {
        const char* fault;
        int status;
        const char* says;
    } cases[] = {
        {"", 0, ""},
        // Slower than any deadline a start-up could set.
        {"slow", 0, ""},
        {"refuse", 1, "Out of memory."},
        // The thread that answers signals: its step is named.
        {"refuse-plain", 1, "Pictorium: Cannot start a thread: Resource temporarily unavailable\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QProcessEnvironment env = batchEnvironment();
        env.insert("LD_PRELOAD", IMAGE_THREAD_FAULTS);
        env.insert("IMAGE_THREAD_FAULT", c.fault);
        env.insert("IMAGE_THREAD_DELAY_MS", "6000");
        env.insert("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(installed.filePath("pictorium"), {"-e", kSource, out("a.png"), "-closewhendone"});
        ASSERT_TRUE(p.waitForFinished(kHangGuard));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("GLib loop in a thread"))) << err.toStdString();
        EXPECT_EQ(QFileInfo::exists(out("a.png")), c.status == 0);
        QFile::remove(out("a.png"));
    }
#endif
}

// A file-size limit, its signal not ignored as a shell's "ulimit -f" leaves
// it: the write that passes it fails as on a full disk, with the file's name
// and status 1, and the earlier export stays whole, no temporary file left.
TEST_F(ProgramFailures, AFileSizeLimitFailsTheRunAndKeepsTheEarlierExport)
{
    const QString source = out("many.dll");
    writeModule(source, moduleOfDistinctGroups(200));
    const struct {
        const char* dest;
        QStringList switches;
    } kinds[] = {
        {"doc.pdf", {}},
        {"page.htm", {}},
        {"icons", {"-iconindex=0"}},
    };
    const QString dest = out("dest");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.dest);
        QDir(dest).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dest));
        const QStringList args
            = QStringList {"-e", source, dest + u'/' + QLatin1String(kind.dest)} + kind.switches;
        ASSERT_EQ(run(args).status, 0);
        markEarlier(dest);
        const QStringList earlier = contents(dest);
        for (const QStringList& closing : {QStringList {}, QStringList {"-closewhendone"}}) {
            const Outcome o = run(args + QStringList {"-grayscale"} + closing,
                                  {.fileSizeLimit = 8 * 512, .limitSignalled = true});
            expectFailure(o, QStringLiteral("File too large"));
            EXPECT_TRUE(o.err.contains(dest + u'/')) << o.err.toStdString();
            EXPECT_TRUE(contents(dest) == earlier) << tree(dest).join(u' ').toStdString();
        }
    }
}

// A destination name that is a link, as one planted in a folder others may
// write: the run puts its file in the link's place and writes nothing where
// the link leads.
TEST_F(ProgramFailures, ALinkAtADestinationNameIsReplacedNotWrittenThrough)
{
    const struct {
        const char* what;
        QString source;
        const char* dest;
        QStringList switches;
        const char* link;  // relative to the destination folder
    } kinds[] = {
        {"a numbered icon file", kSource, "n", {"-iconindex=0"}, "n/ico_groups32_dll0001.ico"},
        {"a numbered picture", kSource, "n", {"-iconindex=0", "-desttype=png"}, "n/ico_groups32_dll0002.png"},
        {"a named picture", kSource, "s.png", {}, "s.png"},
        {"an icon file", kSource, "s.ico", {}, "s.ico"},
        {"an icon file copied", kFixtures + "/icons/mixed.ico", "s.ico", {}, "s.ico"},
        {"every icon as one picture", kSource, "s.bmp", {"-alliconsasoneimage"}, "s.bmp"},
        {"a page's picture", kSource, "page.htm", {}, "page_files/ico_groups32_dll0003.png"},
        {"a page", kSource, "page.htm", {}, "page.htm"},
        {"a table's memo", kSource, "t.dbf", {"-dbasedesttype=png"}, "t.dbt"},
        {"a document", kSource, "doc.pdf", {}, "doc.pdf"},
    };
    const QString dest = out("dest"), precious = out("prec.txt");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        QDir(dest).removeRecursively();
        const QString link = dest + u'/' + QLatin1String(kind.link);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        writeFile(precious, "precious");
        ASSERT_TRUE(QFile::link(precious, link));
        for (const QStringList& closing : {QStringList {"-closewhendone"}, QStringList {}}) {
            const Outcome o = run(QStringList {"-e", kind.source, dest + u'/' + QLatin1String(kind.dest)}
                                  + kind.switches + closing);
            EXPECT_EQ(o.status, 0) << o.err.toStdString();
            EXPECT_EQ(readAll(precious), "precious");
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            EXPECT_GT(QFileInfo(link).size(), 0);
            EXPECT_TRUE(tree(dest).filter(QStringLiteral(".pictorium-")).isEmpty());
        }
        EXPECT_EQ(entries(work.path()), (QStringList {"dest", "prec.txt"}));
    }
}

// A page's pictures folder is a name the program makes: whatever stands
// there, at the start or planted while the run writes, the run puts its own
// folder there and writes nothing where a link leads; a run that fails puts
// the link back as it was. The numbered files' folder, which the user
// names, is followed where its link leads.
TEST_F(ProgramFailures, APagesPicturesFolderThatIsALinkIsReplacedNotWrittenThrough)
{
    const QString source = out("shell32.dll");
    writeModule(source, moduleOfDistinctGroups(184));
    const QString w = out("w"), outside = out("outside"), pictures = out("w/a_files");
    const QStringList args {"-e", source, w + "/a.htm", "-closewhendone"};
    const auto prepare = [&](const QString& target) {
        for (const QString& d : {w, outside})
            QDir(d).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(w));
        ASSERT_TRUE(QDir().mkpath(outside));
        writeFile(out("prec.txt"), "precious");
        if (!target.isEmpty()) {
            ASSERT_TRUE(QFile::link(target, pictures));
        }
    };
    const auto written = [&] {
        EXPECT_FALSE(QFileInfo(pictures).isSymLink());
        EXPECT_EQ(entries(pictures).size(), 184);
        EXPECT_EQ(tree(outside), QStringList {});
        EXPECT_EQ(readAll(out("prec.txt")), "precious");
        EXPECT_EQ(tree(work.path()).filter(QStringLiteral(".pictorium-")), QStringList {});
    };
    for (const char* target : {"../outside", "../gone", "../prec.txt"}) {
        SCOPED_TRACE(target);
        prepare(QLatin1String(target));
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        written();

        // A run that fails, past a file-size limit, leaves the link as it was.
        prepare(QLatin1String(target));
        const Outcome failed = run(args + QStringList {"-grayscale"}, {.fileSizeLimit = 8 * 512});
        expectFailure(failed, QStringLiteral("File too large"));
        EXPECT_EQ(QFileInfo(pictures).symLinkTarget(), QDir::cleanPath(w + u'/' + QLatin1String(target)));
        EXPECT_EQ(tree(outside), QStringList {});
        EXPECT_EQ(entries(w), QStringList {"a_files"});
    }

    // The folder of an earlier page moved aside while the run writes, and a
    // link planted in its place.
    prepare({});
    ASSERT_EQ(run(args).status, 0);
    markEarlier(pictures);
    const QStringList earlier = contents(pictures);
    bool running = false;
    const Outcome o = runChanging(
        args + QStringList {"-grayscale"},
        [&](qint64) { return !tree(w).filter(QStringLiteral(".pictorium-")).isEmpty(); },
        [&] {
            renameOver(pictures, out("moved"));
            ASSERT_TRUE(QFile::link("../outside", pictures));
        },
        running);
    ASSERT_TRUE(running) << "the run ended before the folder was moved";
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    written();
    EXPECT_TRUE(contents(out("moved")) == earlier) << tree(out("moved")).join(u' ').toStdString();

    // The numbered files go where the folder the user named leads.
    prepare({});
    ASSERT_TRUE(QFile::link("outside", out("n")));
    ASSERT_EQ(run({"-e", source, out("n"), "-iconindex=0", "-closewhendone"}).status, 0);
    EXPECT_TRUE(QFileInfo(out("n")).isSymLink());
    EXPECT_EQ(entries(outside).size(), 184);
}

// A failure names the file or folder that failed and the system's reason for
// it: here a user without the right to write in the destination's folder.
TEST_F(ProgramFailures, AFailureIsToldWithItsOwnCause)
{
    const QString ro = out("ro");
    ASSERT_TRUE(QDir().mkpath(ro + "/numbered"));
    writeFile(ro + "/t.dbt", "earlier memo");
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QString& folder : {ro + "/numbered", ro})
        ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
    const QString denied = qt_error_string(EACCES);
    const struct {
        const char* dest;
        QStringList switches;
        QString says;
    } cases[] = {
        {"p.htm", {}, QStringLiteral("Cannot create folder \"%1/p_files\". %2").arg(ro, denied)},
        {"new", {"-iconindex=0"}, QStringLiteral("\n%1/new\n%2").arg(ro, denied)},
        {"numbered",
         {"-iconindex=0"},
         QStringLiteral("Cannot create file \"%1/numbered/ico_groups32_dll0001.ico\". %2").arg(ro, denied)},
        {"t.dbf", {}, QStringLiteral("Cannot create file \"%1/t.dbf\". %2").arg(ro, denied)},
        {"d.pdf", {}, QStringLiteral("Cannot create file \"%1/d.pdf\". %2").arg(ro, denied)},
        {"all.png",
         {"-alliconsasoneimage"},
         QStringLiteral("Cannot create file \"%1/all.png\". %2").arg(ro, denied)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        const Outcome o = run(QStringList {"-e", kSource, ro + u'/' + QLatin1String(c.dest), "-closewhendone"}
                                  + c.switches,
                              {.withoutRootRights = true});
        expectFailure(o, c.says);
    }
    EXPECT_EQ(entries(ro), (QStringList {"numbered", "t.dbt"}));
    for (const QString& folder : {ro, ro + "/numbered"})
        QFile::setPermissions(folder, readOnly | QFile::WriteOwner);
}

// A pictures folder's link that another user planted in a folder everyone
// may write (sticky, as /tmp is): an ordinary user may not remove it, and
// the run fails naming it, with nothing written where it leads.
TEST_F(ProgramFailures, APicturesFolderLinkOfAnotherUserIsNeverWrittenThrough)
{
    if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "another user's link needs root and setpriv to be made";
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QTemporaryDir* dir : {&installed, &work})
        ASSERT_TRUE(QFile::setPermissions(dir->path(), open));
    ASSERT_TRUE(QFile::setPermissions(home.path(), open | QFile::WriteGroup | QFile::WriteOther));
    const QString shared = out("shared"), outside = out("outside");
    for (const QString& d : {shared, outside}) {
        ASSERT_TRUE(QDir().mkdir(d));
        ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 01777), 0);
    }
    ASSERT_TRUE(QFile::link("../outside", shared + "/a_files"));
    QProcess p;
    QProcessEnvironment env = batchEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    p.start("setpriv",
            QStringList {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                         installed.filePath("pictorium"), "-e", kSource, shared + "/a.htm",
                         "-closewhendone"});
    ASSERT_TRUE(p.waitForFinished(kHangGuard));
    const Outcome o {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                     QString::fromLocal8Bit(p.readAllStandardError())};
    expectFailure(
        o, QStringLiteral("Cannot create folder \"%1/a_files\". %2").arg(shared, qt_error_string(EPERM)));
    EXPECT_EQ(QFileInfo(shared + "/a_files").symLinkTarget(), outside);
    EXPECT_EQ(entries(shared), QStringList {"a_files"});
    EXPECT_EQ(entries(outside), QStringList {});
}

TEST_F(ProgramFailures, ASourceThatFailsToReadSaysTheSystemsReason)
{
    // Icons far into the file, so that a read can fail among them too.
    const QString module = out("far.dll");
    writeModule(module, moduleOfDistinctGroups(300));
    const qint64 size = QFileInfo(module).size();
    ASSERT_GT(size, 2 << 20);
    const QString icon = out("mixed.ico");
    ASSERT_TRUE(QFile::copy(kFixtures + "/icons/mixed.ico", icon));
    const struct {
        QString source;
        qint64 from;  // the first offset that fails
    } faults[] = {{module, 100}, {module, size / 2}, {icon, 100}};
    const QStringList kinds[] = {
        {"x.png"}, {"x.ico"}, {"numbered", "-iconindex=0"}, {"x.htm"}, {"x.dbf"}, {"x.pdf"},
    };
    QDir(work.path()).mkdir("dest");
    for (const auto& f : faults) {
        for (const QStringList& kind : kinds) {
            SCOPED_TRACE(
                (f.source + " from " + QString::number(f.from) + ": " + kind.join(' ')).toStdString());
            QProcessEnvironment env = batchEnvironment();
            env.insert("LD_PRELOAD", READ_FAULT);
            env.insert("READ_FAULT_FILE", QFileInfo(f.source).canonicalFilePath());
            env.insert("READ_FAULT_FROM", QString::number(f.from));
            env.insert("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0");
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(work.path());
            p.start(installed.filePath("pictorium"),
                    QStringList {"-e", f.source, out("dest/" + kind[0]), "-closewhendone"} + kind.mid(1));
            ASSERT_TRUE(p.waitForFinished(kHangGuard));
            const Outcome o {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                             QString::fromLocal8Bit(p.readAllStandardError())};
            expectFailure(o, "Cannot read \"" + f.source + "\": Input/output error");
            EXPECT_FALSE(o.err.contains(QLatin1String("runtime error"))) << o.err.toStdString();
            EXPECT_TRUE(entries(out("dest")).isEmpty()) << entries(out("dest")).join(' ').toStdString();
        }
    }
}
