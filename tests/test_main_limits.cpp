// The program itself under an address-space or a descriptor limit: every run
// ends, with its files written whole, or with its reason on standard error,
// status 1 and nothing left behind.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include "CostCorpus.h"
#include "FileBytes.h"
#include "HangGuard.h"
#include "InstalledProgram.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

class MemoryLimits : public InstalledProgram {
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than any limit allows";
#endif
        InstalledProgram::SetUp();
    }

    // Runs the program with Args under a limit of Megabytes of address
    // space; a run that outlives the guard is stopped and counts as hung.
    Outcome run(const QStringList& args, rlim_t megabytes, const QString& tmp)
    {
        return runLimited(args, RLIMIT_AS, megabytes * 1000 * 1024, tmp);
    }

    // The fonts' own configuration with a cache folder of the test's first,
    // where fontconfig writes: a font folder read under a limit is cached
    // short of fonts, and a cache of the machine's, written so as root,
    // would leave every later window of the machine without text.
    QString fontConfigOfItsOwn()
    {
        const QString file = work.filePath("fonts.conf");
        if (!QFileInfo::exists(file)) {
            QDir(work.path()).mkdir("fontcache");
            fixture::writeFile(file,
                               "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>"
                                   + QFile::encodeName(work.filePath("fontcache"))
                                   + "</cachedir>\n  <include ignore_missing=\"yes\">"
                                     "/etc/fonts/fonts.conf</include>\n</fontconfig>\n");
        }
        return file;
    }

    // The same under a limit of Amount of Resource.
    Outcome runLimited(const QStringList& args, int resource, rlim_t amount, const QString& tmp)
    {
        QProcessEnvironment env = batchEnvironment();
        env.insert("TMPDIR", tmp);
        env.insert("FONTCONFIG_FILE", fontConfigOfItsOwn());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.setChildProcessModifier([resource, amount] {
            const rlimit limit {amount, amount};
            setrlimit(resource, &limit);
        });
        p.start(installed.filePath("pictorium"), args);
        if (!p.waitForFinished(kHangGuard)) {
            p.kill();
            p.waitForFinished(kHangGuard);
            ADD_FAILURE() << "the run hung";
            return {};
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by signal " << p.exitCode();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

QStringList temporaries(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, {QStringLiteral(".pictorium-*")}, QDir::AllEntries | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

}  // namespace

TEST_F(MemoryLimits, ARunEndsWithItsFilesOrWithAnErrorUnderEveryLimit)
{
    // One 1024-pixel PNG shared by all groups: each icon is a large image
    // made small, which the toolkit would split across threads.
    const fixture::IcoImage large = fixture::pngImage(1024, 1024);
    const QString many = work.filePath("many.dll");
    const QString some = work.filePath("some.dll");
    fixture::writeFile(many.toStdString(), fixture::moduleOfSharedGroups(large, 10000));
    fixture::writeFile(some.toStdString(), fixture::moduleOfSharedGroups(large, 1000));
    // A module read into memory of its size, which the lower limits refuse.
    const QString big = work.filePath("big.dll");
    fixture::writeSparseFile(big.toStdString(), fixture::moduleOfSharedGroups(large, 100), 120 << 20);
    const struct {
        const char* what;
        const QString& source;
        const char* dest;
        QStringList switches;
    } kinds[] = {
        {"the first icon as a picture", many, "out/first.png", {}},
        {"all icons as one picture", some, "out/all.png", {"-alliconsasoneimage"}},
        {"every icon as a picture", many, "out/pictures", {"-iconindex=0", "-desttype=PNG"}},
        {"an HTML page", many, "out/page.htm", {}},
        {"a PDF document", many, "out/doc.pdf", {}},
        {"the first icon of a large module", big, "out/first.png", {}},
        {"an icon file of a large module", big, "out/first.ico", {}},
        {"every icon of a large module", big, "out/pictures", {"-iconindex=0"}},
        {"a page of a large module", big, "out/page.htm", {}},
        {"a table of a large module", big, "out/table.dbf", {}},
        {"a PDF of a large module", big, "out/doc.pdf", {}},
    };
    for (const rlim_t megabytes : {100, 110, 120, 135, 150, 175, 200}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(testing::Message() << kind.what << " under " << megabytes << " MB");
            const QString out = work.filePath("out");
            const QString tmp = work.filePath("tmp");
            QDir(out).removeRecursively();
            QDir(tmp).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out) && QDir().mkpath(tmp));
            const QString dest = work.filePath(kind.dest);
            const Outcome o = run(QStringList {"-e", kind.source, dest, "-closewhendone"} + kind.switches,
                                  megabytes, tmp);
            EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << ' ' << o.err.toStdString();
            if (o.status == 1) {
                EXPECT_EQ(o.err.toStdString(), "Pictorium: Out of memory.\n");
                EXPECT_TRUE(QDir(out).isEmpty()) << QDir(out).entryList().join(u' ').toStdString();
            }
            if (o.status == 0 && QString(kind.dest).endsWith(QLatin1String(".png"))) {
                EXPECT_FALSE(QImage(dest).isNull());
            }
            EXPECT_EQ(temporaries(work.path()), QStringList());
        }
    }
}

TEST_F(MemoryLimits, ASourceThatCannotBeOpenedForLackOfDescriptorsSaysSo)
{
    const QString source = work.filePath("some.dll");
    fixture::writeFile(source.toStdString(),
                       fixture::moduleOfSharedGroups(fixture::dibImage(32, 32, 32), 200));
    const QString tmp = work.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    // Where the program's own descriptors end depends on the machine: every
    // limit around them fails with the system's reason or succeeds.
    bool unreadable = false;
    for (const char* dest : {"out/first.png", "out/page.htm"}) {
        for (rlim_t descriptors = 10; descriptors <= 24; ++descriptors) {
            SCOPED_TRACE(testing::Message() << dest << " with " << descriptors << " descriptors");
            const QString out = work.filePath("out");
            QDir(out).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(out));
            const Outcome o = runLimited({"-e", source, work.filePath(dest), "-closewhendone"}, RLIMIT_NOFILE,
                                         descriptors, tmp);
            EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << ' ' << o.err.toStdString();
            if (o.status == 1) {
                EXPECT_TRUE(o.err.contains(QLatin1String("Too many open files"))) << o.err.toStdString();
                EXPECT_TRUE(QDir(out).isEmpty()) << QDir(out).entryList().join(u' ').toStdString();
            }
            unreadable = unreadable || o.err.contains("Cannot read \"" + source + "\": Too many open files.");
        }
    }
    EXPECT_TRUE(unreadable);
}
