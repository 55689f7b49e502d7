#include "platform/FileSet.h"
#include "platform/TemporaryFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "FileBytes.h"
#include "WriteFaults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>

namespace {

using fixture::readAll;
using fixture::writeFile;

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(FileSet, PutsEveryFileInPlaceOrNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a"), b = dir.filePath("sub/b"), c = dir.filePath("c");
    ASSERT_TRUE(QDir().mkdir(dir.filePath("sub")));
    const auto prepare = [&] {
        QFile::remove(b);
        QFile::remove(c);
        writeFile(a, "old a");
        writeFile(c, "old c");
        ASSERT_TRUE(QFile::setPermissions(c, QFile::ReadOwner | QFile::ReadGroup));
    };
    const auto fill = [&](platform::FileSet& set) {
        QString error;
        ASSERT_EQ(set.add(a, "new a", &error), platform::WriteResult::Written) << error.toStdString();
        // Where there was no file, and one written through in pieces.
        ASSERT_EQ(set.add(b, "new b"), platform::WriteResult::Written);
        QFile* file = set.create(c);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(platform::writeAll(*file, "nxw c"));
        ASSERT_TRUE(file->seek(1));
        ASSERT_TRUE(platform::writeAll(*file, "e"));
        EXPECT_EQ(set.create(a), nullptr);  // one file, one writer
    };
    const auto unchanged = [&] {
        EXPECT_EQ(readAll(a), "old a");
        EXPECT_EQ(readAll(c), "old c");
        EXPECT_EQ(entries(dir.path()), (QStringList {"a", "c", "sub"}));
        EXPECT_TRUE(entries(dir.filePath("sub")).isEmpty());
    };

    // A failed rename at every step of putting the files in place, on a
    // file system with hard links and on one without.
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "with hard links" : "without hard links");
        std::optional<fixture::LinkFault> noLinks;
        if (!links)
            noLinks.emplace(EPERM);
        prepare();
        int n = 1;
        for (;; ++n) {
            ASSERT_LT(n, 20);
            SCOPED_TRACE(n);
            platform::FileSet set;
            fill(set);
            QString failed, error;
            // Each name that had a file holds a whole one, old or new, at
            // every step; an old one kept aside has a temporary's name.
            int checks = 0;
            const fixture::RenameWatch watch([&] {
                if (!links)
                    return;
                ++checks;
                EXPECT_TRUE(readAll(a) == "old a" || readAll(a) == "new a");
                EXPECT_TRUE(readAll(c) == "old c" || readAll(c) == "new c");
                for (const QString& name : entries(dir.path()))
                    EXPECT_TRUE(name.startsWith(".pictorium-") || name == "a" || name == "c" || name == "sub")
                        << name.toStdString();
            });
            fixture::RenameFault fault(n, ENOSPC);
            if (set.commit(&failed, &error)) {
                EXPECT_FALSE(fault.met());
                EXPECT_EQ(checks, links ? 3 : 0);
                break;
            }
            EXPECT_TRUE(fault.met());
            EXPECT_TRUE(failed == a || failed == b || failed == c) << failed.toStdString();
            EXPECT_EQ(error, qt_error_string(ENOSPC));
            unchanged();
        }
        // With links each file takes one rename; without, a and c move aside
        // first.
        EXPECT_EQ(n, links ? 4 : 6);
        EXPECT_EQ(readAll(a), "new a");
        EXPECT_EQ(readAll(b), "new b");
        EXPECT_EQ(readAll(c), "new c");
        const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        EXPECT_EQ(QFile::permissions(c) & rw, QFile::ReadOwner | QFile::ReadGroup);
        EXPECT_EQ(entries(dir.path()), (QStringList {"a", "c", "sub"}));
    }

    // What is not committed is dropped.
    prepare();
    {
        platform::FileSet set;
        fill(set);
    }
    unchanged();
}

// A name of the set that is a link: the set puts its file in the link's
// place, or puts the link back when it fails; the file the link named,
// outside the set's folder, is never written.
TEST(FileSet, ReplacesALinkAsANameAndPutsItBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkdir(dir.filePath("n")));
    const QString outside = dir.filePath("prec.txt");
    const QString link = dir.filePath("n/a.ico"), other = dir.filePath("n/b.ico");
    writeFile(outside, "precious");
    ASSERT_TRUE(QFile::link("../prec.txt", link));
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a failed set" : "a set put in place");
        platform::FileSet set;
        QString error;
        ASSERT_EQ(set.add(link, "new a", &error), platform::WriteResult::Written) << error.toStdString();
        ASSERT_EQ(set.add(other, "new b"), platform::WriteResult::Written);
        std::optional<fixture::RenameFault> fault;
        if (fails)
            fault.emplace(2, ENOSPC);
        EXPECT_EQ(set.commit(nullptr, &error), !fails) << error.toStdString();
        EXPECT_EQ(readAll(outside), "precious");
        EXPECT_EQ(QFileInfo(link).isSymLink(), fails);
        EXPECT_EQ(readAll(link), fails ? "precious" : "new a");
        EXPECT_EQ(entries(dir.filePath("n")),
                  fails ? QStringList({"a.ico"}) : QStringList({"a.ico", "b.ico"}));
    }
}

namespace {

// Every entry below Root, links not followed: a link with its target, a
// file with its bytes, a folder by its name.
QStringList snapshot(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink())
            out << name + " -> " + info.symLinkTarget();
        else if (info.isDir())
            out << name + u'/';
        else
            out << name + u' ' + QString::fromLatin1(readAll(info.filePath()));
    }
    out.sort();
    return out;
}

}  // namespace

// A folder of the set's own, as a page's pictures folder: whatever its name
// holds at the start or comes to hold before the set is put in place,
// nothing is written where a link leads, the set's folder takes the link's
// place, and a set that fails leaves every name as it found it, with no
// temporary file anywhere.
TEST(FileSet, AnOwnFolderReplacesALinkAndPutsItBack)
{
    const auto link = [](const char* target) {
        return [target](const QString& f) { ASSERT_TRUE(QFile::link(QLatin1String(target), f)); };
    };
    const auto folder = [](const QString& f) {
        ASSERT_TRUE(QDir().mkdir(f));
        writeFile(f + "/a.png", "old a");
        writeFile(f + "/keep.txt", "kept");
    };
    const auto nothing = [](const QString&) {};
    const struct {
        const char* what;
        std::function<void(const QString&)> atStart, meanwhile;
        bool merged;  // the files go into the folder there
    } cases[] = {
        {"no folder", nothing, nothing, false},
        {"a link to a folder", link("../outside"), nothing, false},
        {"a dangling link", link("../gone"), nothing, false},
        {"a link to a file", link("../prec.txt"), nothing, false},
        {"a folder", folder, nothing, true},
        {"a link planted", nothing, link("../outside"), false},
        {"the folder moved aside for a link", folder,
         [&](const QString& f) {
             ASSERT_EQ(
                 ::rename(QFile::encodeName(f).constData(), QFile::encodeName(f + "-moved").constData()), 0);
             link("../outside")(f);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 12);
            SCOPED_TRACE(n);
            QTemporaryDir root;
            ASSERT_TRUE(root.isValid());
            const QString page = root.filePath("w/p.htm"), own = root.filePath("w/p_files");
            ASSERT_TRUE(QDir().mkpath(root.filePath("w")));
            ASSERT_TRUE(QDir().mkpath(root.filePath("outside")));
            writeFile(root.filePath("outside/a.png"), "outside a");
            writeFile(root.filePath("prec.txt"), "precious");
            c.atStart(own);
            platform::FileSet set;
            QString error;
            ASSERT_TRUE(set.ownFolder(own, &error)) << error.toStdString();
            ASSERT_EQ(set.add(own + "/a.png", "new a", &error), platform::WriteResult::Written)
                << error.toStdString();
            ASSERT_EQ(set.add(own + "/b.png", "new b"), platform::WriteResult::Written);
            ASSERT_EQ(set.add(page, "page"), platform::WriteResult::Written);
            c.meanwhile(own);
            // The set's own temporary files aside.
            QStringList before = snapshot(root.path());
            before.removeIf([](const QString& e) { return e.contains(".pictorium-"); });
            fixture::RenameFault fault(n, ENOSPC);
            QString failed;
            const bool placed = set.commit(&failed, &error);
            const QStringList after = snapshot(root.path());
            EXPECT_TRUE(after.filter(".pictorium-").isEmpty()) << after.join(u' ').toStdString();
            if (!placed) {
                EXPECT_TRUE(fault.met());
                EXPECT_EQ(error, qt_error_string(ENOSPC));
                EXPECT_TRUE(failed == page || failed.startsWith(own)) << failed.toStdString();
                EXPECT_EQ(after.join(u'\n').toStdString(), before.join(u'\n').toStdString());
                continue;
            }
            EXPECT_FALSE(fault.met());
            // What lay outside the folder's name stays as it was.
            const QRegularExpression outside("^(outside|prec|w/p_files-moved)");
            EXPECT_EQ(after.filter(outside).join(u'\n').toStdString(),
                      before.filter(outside).join(u'\n').toStdString());
            EXPECT_FALSE(QFileInfo(own).isSymLink());
            EXPECT_EQ(readAll(own + "/a.png"), "new a");
            EXPECT_EQ(readAll(own + "/b.png"), "new b");
            EXPECT_EQ(readAll(page), "page");
            EXPECT_EQ(QFileInfo::exists(own + "/keep.txt"), c.merged);
            break;
        }
    }
}

// A file that replaces another takes its permissions or is not written:
// every writer says why, and the old file stays.
TEST(FileSet, PermissionsThatCannotBeKeptFailTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("a.png");
    const struct {
        const char* what;
        std::function<bool(QString&)> write;
    } writers[] = {
        {"a set's whole file",
         [&](QString& error) {
             platform::FileSet set;
             return set.add(name, "new", &error) == platform::WriteResult::Written
                 && set.commit(nullptr, &error);
         }},
        {"a set's open file",
         [&](QString& error) {
             platform::FileSet set;
             QFile* file = set.create(name, &error);
             return file && platform::writeAll(*file, "new", &error) && set.commit(nullptr, &error);
         }},
        {"a single file", [&](QString& error) { return platform::writeFileAtomically(name, "new", &error); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        writeFile(name, "old");
        ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QString error;
        {
            const fixture::ChmodFault fault(EPERM);
            EXPECT_FALSE(w.write(error));
        }
        EXPECT_EQ(error, qt_error_string(EPERM));
        EXPECT_EQ(readAll(name), "old");
        EXPECT_EQ(entries(dir.path()), QStringList {"a.png"});
    }
}

// A run that comes to its result as its files are placed: a signal after
// that, however soon, ends the process with that result; one without a
// result, or a failed one, ends by the signal.
TEST(FileSetDeathTest, ASignalOnceTheFilesArePlacedEndsWithTheResultThen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir dir;
    const auto placeThenSignal = [&](std::optional<int> result) {
        platform::removeTemporaryFilesOnSignals([](int) {});
        std::optional<platform::ResultOncePlaced> once;
        if (result)
            once.emplace([status = *result] { return status; });
        platform::FileSet set;
        if (set.add(dir.filePath("a"), "new") != platform::WriteResult::Written || !set.commit())
            std::_Exit(99);
        ::raise(SIGTERM);
        for (;;)
            ::pause();
    };
    EXPECT_EXIT(placeThenSignal(0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(placeThenSignal(1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(placeThenSignal(-1), testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(placeThenSignal(std::nullopt), testing::KilledBySignal(SIGTERM), "");
}
