// The folder picker, driven through the file-dialog interface.
#include "kxCommon/kxDialog.h"

#include "platform/FileDialogs.h"

#include "HangGuard.h"
#include "TestApplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class DirDialog : public ::testing::Test {
protected:
    std::shared_ptr<platform::ScriptedFileDialogs> dialogs
        = std::make_shared<platform::ScriptedFileDialogs>();
    void SetUp() override { platform::setFileDialogs(dialogs); }
    void TearDown() override { platform::setFileDialogs(nullptr); }
};

}  // namespace

// Each case runs a fresh dialog against the scripted picker, which answers with no folder. The
// test checks two things: the folder handed to the picker as initialDir, and that Directory()
// afterwards holds that same adjusted value rather than what was passed in.
TEST_F(DirDialog, PreselectsTheAdjustedDirectoryAndKeepsItOnCancel)
{
    struct Case {
        QString before;
        QString preselected;
    };
    // The cases trace the adjustment. An empty directory becomes QDir::currentPath(),
    // "/data/icons/" loses its trailing slash to give "/data/icons", a path without a slash is
    // kept, and the root "/" stays "/" rather than being trimmed to nothing.
    const Case cases[] = {
        {QString(), QDir::currentPath()},
        {QStringLiteral("/data/icons/"), QStringLiteral("/data/icons")},
        {QStringLiteral("/data/icons"), QStringLiteral("/data/icons")},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    // folderRequests is shared across iterations and only grows, so back() is the request made by
    // this iteration's Execute.
    for (const Case& c : cases) {
        TKXDirDialog dlg;
        dlg.SetTitle(QStringLiteral("Pick"));
        dlg.SetDirectory(c.before);
        // No folders are scripted, so the picker reports a cancel and Execute returns false.
        EXPECT_FALSE(dlg.Execute());
        ASSERT_FALSE(dialogs->folderRequests.empty());
        EXPECT_EQ(dialogs->folderRequests.back().initialDir, c.preselected) << c.before.toStdString();
        EXPECT_EQ(dialogs->folderRequests.back().title, "Pick");
        // Even on cancel, Directory() reports the adjusted form: "/data/icons/" reads back as
        // "/data/icons", not as it was set.
        EXPECT_EQ(dlg.Directory(), c.preselected);
    }
}

// Confirming a folder replaces the preset one: "/tmp" is set, the scripted picker answers "/", and
// Directory() must read "/".
TEST_F(DirDialog, AConfirmedFolderBecomesTheDirectory)
{
    TKXDirDialog dlg;
    dlg.SetDirectory(QStringLiteral("/tmp"));
    // The scripted answer for the next folder request; with it set, Execute is expected to report
    // a confirmation.
    dialogs->folders = {QStringLiteral("/")};
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Directory(), "/");
}

// The desktop's picker, answered by a click on its own button.
TEST(DesktopDirDialog, ShowsItsTitleAboveTheFolders)
{
    TestApplication();
    // The temporary folder and the "icons" folder made in it are removed when dir goes out of
    // scope at the end of the test.
    const QTemporaryDir dir;
    QDir(dir.path()).mkdir("icons");
    struct Seen {
        QString title;
        bool above = false;
    };
    // Arms a zero-delay timer that fires only once Execute's modal loop is running. It finds the
    // active modal box, records the title label's text and whether it sits above the folder
    // picker, then clicks Open or Cancel to end the loop.
    auto answer = [](Seen& seen, bool confirm) {
        QTimer::singleShot(0, [&seen, confirm] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kHangGuard));
            const auto* label = box->findChild<QLabel*>("folderDialogTitle");
            const auto* folders = box->findChild<QFileDialog*>();
            // Title and position are recorded only when both the label and the embedded
            // QFileDialog exist and are visible. A missing or hidden label leaves seen.title
            // empty, which is what the untitled run expects.
            if (label && folders && label->isVisible() && folders->isVisible()) {
                seen.title = label->text();
                // Both points are mapped into the box's coordinates, comparing the label's bottom
                // edge with the picker's top edge. For example, a label at y=10 with height 20
                // gives 30, which counts as above a picker starting at y=30 or lower down.
                seen.above
                    = label->mapTo(box, QPoint(0, label->height())).y() <= folders->mapTo(box, QPoint()).y();
            }
            const auto* buttons = box->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            QPushButton* button
                = buttons->button(confirm ? QDialogButtonBox::Open : QDialogButtonBox::Cancel);
            // If the box has no button with the Open role, a confirm falls back to its first
            // button. A cancel has no fallback and must find Cancel.
            if (!button && confirm)
                button = qobject_cast<QPushButton*>(buttons->buttons().value(0));
            ASSERT_TRUE(button);
            // The click closes the modal box, which lets the blocked Execute call return with the
            // result.
            QTest::mouseClick(button, Qt::LeftButton);
        });
    };
    TKXDirDialog dlg;
    dlg.SetTitle(QStringLiteral("Select folder to save images:"));
    dlg.SetDirectory(dir.filePath("icons"));
    Seen seen;
    // The answer must be armed before Execute, because Execute blocks in the modal loop until the
    // box closes.
    answer(seen, true);
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(seen.title, "Select folder to save images:");
    EXPECT_TRUE(seen.above);
    EXPECT_EQ(dlg.Directory(), dir.filePath("icons"));

    // No title: no line above the folders; Cancel keeps the folder.
    dlg.SetTitle(QString());
    // The same dialog is reused, so this run starts from the folder the first run confirmed, and
    // Cancel must leave it unchanged.
    Seen untitled;
    answer(untitled, false);
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(untitled.title, QString());
    EXPECT_EQ(dlg.Directory(), dir.filePath("icons"));
}

namespace {

// The shown rows of the picker's folder view, once its listing came in.
QAbstractItemView* folderView(QWidget* box)
{
    // Looks for the embedded file dialog's views by their object names and returns the first one
    // that is visible. Returns null when neither is visible, which callers assert against.
    for (auto* view : box->findChildren<QAbstractItemView*>()) {
        if ((view->objectName() == "listView" || view->objectName() == "treeView") && view->isVisible())
            return view;
    }
    return nullptr;
}

// Scans only the direct children of the view's root, comparing the display text of column 0 with
// name. Returns an invalid index when nothing matches, so callers can poll isValid() while the
// listing is still loading.
QModelIndex row(QAbstractItemView* view, const QString& name)
{
    const QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(view->rootIndex()); ++i) {
        const QModelIndex index = model->index(i, 0, view->rootIndex());
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

}  // namespace

// Under the title the picker shows the whole path of the folder it would
// take: the preselected one, then each one the user clicks or moves to.
TEST(DesktopDirDialog, ShowsTheSelectedFoldersPathUnderItsTitle)
{
    TestApplication();
    const QTemporaryDir dir;
    const QString icons = dir.filePath("icons");
    for (const char* name : {"icons/a", "icons/b"})
        QDir(dir.path()).mkpath(name);
    struct Seen {
        QString atStart, afterClick, afterKey;
        bool underTitle = false;
    } seen;
    // Runs inside the modal loop that Execute starts below, and records into seen, which the
    // EXPECTs read after Execute returns.
    QTimer::singleShot(0, [&seen] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        // The checks sit in their own lambda so that a failing ASSERT returns only from look. The
        // code after it still clicks Open, so the dialog closes and Execute does not block.
        const auto look = [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kHangGuard));
            const auto* title = box->findChild<QLabel*>("folderDialogTitle");
            const auto* path = box->findChild<QLabel*>("folderDialogPath");
            ASSERT_TRUE(title && path && path->isVisible());
            // True when the path label's top is at or below the title's bottom, and the path's
            // bottom is at or above the file dialog's top. Every point is mapped into box
            // coordinates.
            seen.underTitle
                = path->mapTo(box, QPoint()).y() >= title->mapTo(box, QPoint(0, title->height())).y()
                && path->mapTo(box, QPoint(0, path->height())).y()
                    <= box->findChild<QFileDialog*>()->mapTo(box, QPoint()).y();
            seen.atStart = path->text();
            QAbstractItemView* view = folderView(box);
            ASSERT_TRUE(view);
            // Listed in the background, and sorted after.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const QModelIndex a = row(view, "a"), b = row(view, "b");
                    return a.isValid() && b.isValid() && a.row() < b.row();
                },
                kHangGuard));
            // Clicks the centre of row "b" in viewport coordinates, which makes "b" the selected
            // folder. The path label is expected to change to ".../icons/b" at once.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(row(view, "b")).center());
            seen.afterClick = path->text();
            // Up moves the current row from "b" to the row above it, "a", because "a" was waited
            // to sort before "b". The path is expected to follow to ".../icons/a".
            QTest::keyClick(view, Qt::Key_Up);
            seen.afterKey = path->text();
        };
        look();
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        if (!open)
            open = qobject_cast<QPushButton*>(buttons->buttons().value(0));
        ASSERT_TRUE(open);
        QTest::mouseClick(open, Qt::LeftButton);
    });
    TKXDirDialog dlg;
    dlg.SetTitle(QStringLiteral("Select folder to save images:"));
    // A trailing slash is given on purpose: the path first shown is expected without it, matching
    // the trimming in the scripted test.
    dlg.SetDirectory(icons + "/");
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(seen.atStart.toStdString(), icons.toStdString());
    EXPECT_TRUE(seen.underTitle);
    EXPECT_EQ(seen.afterClick.toStdString(), (icons + "/b").toStdString());
    EXPECT_EQ(seen.afterKey.toStdString(), (icons + "/a").toStdString());
    // The path shown is the folder taken.
    EXPECT_EQ(dlg.Directory().toStdString(), (icons + "/a").toStdString());
}

// The path follows the folder Open would take however the user gets there:
// the view taking the keyboard (its first row current, none chosen), its
// type-ahead, a name typed whole, a folder entered.
TEST(DesktopDirDialog, TheFoldersPathFollowsWhatIsTyped)
{
    TestApplication();
    const QTemporaryDir dir;
    const QString icons = dir.filePath("icons");
    // "cherry" gets a subfolder, "pits", so that entering it can be seen through that row
    // appearing, and typing its name can pick a folder one level down.
    for (const char* name : {"icons/apple", "icons/banana", "icons/cherry/pits"})
        QDir(dir.path()).mkpath(name);
    struct Step {
        const char* what;
        QString path, taken;
    };
    std::vector<Step> steps;
    // Each step appends what the path label shows and what the picker would take. The comparison
    // happens after Execute returns, outside the modal loop.
    QTimer::singleShot(0, [&steps] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        // Cancelled however the steps end, so that a failing one hangs nothing.
        const auto cancel = qScopeGuard([box] {
            if (auto* buttons = box->findChild<QDialogButtonBox*>())
                buttons->button(QDialogButtonBox::Cancel)->click();
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kHangGuard));
        // The window is activated and the test waits until it is active, so the key clicks below
        // reach the focused widgets.
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box, kHangGuard));
        auto* picker = box->findChild<QFileDialog*>();
        const auto* path = box->findChild<QLabel*>("folderDialogPath");
        auto* name = box->findChild<QLineEdit*>("fileNameEdit");
        QAbstractItemView* view = folderView(box);
        ASSERT_TRUE(picker && path && name && view);
        // The view fills in the background; typing and clicking only make sense once the last
        // folder, "cherry", is listed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return row(view, "cherry").isValid(); }, kHangGuard));
        // Captures the path label's text together with the first entry of selectedFiles(), which
        // is what Open would take at that moment, or an empty string when there is none.
        const auto see = [&](const char* what) {
            steps.push_back({what, path->text(), picker->selectedFiles().value(0)});
        };
        see("start");
        // Tab into the view: its first row becomes current, unchosen.
        for (int i = 0; i < 20 && QApplication::focusWidget() != view; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), view);
        see("view focused");
        // Type-ahead in the view: "ba" makes "banana" current, and the path must move to it even
        // though nothing was clicked.
        QTest::keyClicks(view, "ba");
        see("ba in the view");
        QTest::mouseClick(name, Qt::LeftButton);
        // Ctrl+A selects the name field's text, so the typed name replaces whatever the view had
        // put there.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "apple");
        see("apple typed");
        const QPoint cherry = view->visualRect(row(view, "cherry")).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cherry);
        // The single click then double click enters "cherry". The wait on the "pits" row confirms
        // that the view now lists the inside of "cherry".
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cherry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return row(view, "pits").isValid(); }, kHangGuard));
        see("cherry entered");
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "pi");  // no folder yet: the last one stays
        see("pi typed");
        // With "ts" the field reads "pits", an existing folder inside "cherry", so the path moves
        // down to it.
        QTest::keyClicks(name, "ts");
        see("pits typed");
    });
    TKXDirDialog dlg;
    dlg.SetTitle(QStringLiteral("Select folder to save images:"));
    dlg.SetDirectory(icons);
    // The scope guard in the timer clicks Cancel once the steps end, so Execute returns false.
    EXPECT_FALSE(dlg.Execute());
    const std::vector<std::pair<const char*, QString>> expected = {
        {"start", icons},
        {"view focused", icons},
        {"ba in the view", icons + "/banana"},
        {"apple typed", icons + "/apple"},
        {"cherry entered", icons + "/cherry"},
        {"pi typed", icons + "/cherry"},
        {"pits typed", icons + "/cherry/pits"},
    };
    // The size is checked first, so a step list cut short by a failing ASSERT in the timer is
    // reported and the loop never reads past either vector.
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(steps[i].path.toStdString(), expected[i].second.toStdString());
        if (QString(steps[i].what) != "pi typed") {  // Open takes nothing then
            EXPECT_EQ(steps[i].taken.toStdString(), expected[i].second.toStdString());
        }
    }
}

namespace {

// Shows the picker, lets Act drive it once it is up, and cancels it however
// Act ends, so that a failing step hangs nothing.
bool pick(TKXDirDialog& dlg, const std::function<void(QWidget* box)>& act)
{
    // Fires inside Execute's modal loop. Act runs only after the box is exposed, and the guard
    // then cancels whatever Act left open.
    QTimer::singleShot(0, [&act] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        // Cancel is clicked only while the box is still visible, since Act may already have closed
        // it through Choose.
        const auto cancel = qScopeGuard([box] {
            if (box->isVisible())
                box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kHangGuard));
        act(box);
    });
    // Returns Execute's result, so it is true only when Act confirmed a folder before the guard
    // ran.
    return dlg.Execute();
}

// Returns the box's button with the Open role, or else its first button.
QPushButton* chooseButton(QWidget* box)
{
    auto* buttons = box->findChild<QDialogButtonBox*>();
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    return choose ? choose : qobject_cast<QPushButton*>(buttons->buttons().value(0));
}

}  // namespace

// A folder typed and entered is remembered. Once it is no folder any more,
// the path line, the view and Choose all stand on the nearest folder left.
TEST(DesktopDirDialog, ARememberedFolderThatIsGoneGivesWayToTheNearestLeft)
{
    TestApplication();
    struct Case {
        const char* what;
        // Both are given the temporary folder and the remembered one in it.
        std::function<void(const QString&, const QString&)> make, spoil;
    };
    // Each case makes a folder x and then turns it into something that is no longer a folder:
    // removed, replaced by an empty file, or left as a symlink whose target is deleted.
    const Case cases[] = {
        {"removed", [](const QString&, const QString& x) { QDir().mkpath(x); },
         [](const QString&, const QString& x) { QDir(x).removeRecursively(); }},
        {"now a file", [](const QString&, const QString& x) { QDir().mkpath(x); },
         [](const QString&, const QString& x) {
             QDir(x).removeRecursively();
             QFile file(x);
             file.open(QIODevice::WriteOnly);
         }},
        {"a link to a removed folder",
         [](const QString& dir, const QString& x) {
             QDir().mkpath(dir + "/target");
             // x is a symlink to "target", so the first pick remembers x itself. Removing "target"
             // later leaves x pointing at nothing.
             QFile::link(dir + "/target", x);
         },
         [](const QString& dir, const QString&) { QDir(dir + "/target").removeRecursively(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        const QString x = dir.filePath("x");
        c.make(dir.path(), x);
        TKXDirDialog dlg;
        dlg.SetTitle(QStringLiteral("Select folder to save images:"));
        dlg.SetDirectory(dir.path());
        // Typing the full path of x into the name field and pressing Return confirms it, which
        // makes x the remembered Directory().
        ASSERT_TRUE(pick(dlg, [&x](QWidget* box) {
            auto* name = box->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(name);
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClicks(name, x);
            QTest::keyClick(name, Qt::Key_Return);
        }));
        ASSERT_EQ(dlg.Directory().toStdString(), x.toStdString());

        // The damage is done between the two picks, so the second Execute starts from a remembered
        // x that is no longer a folder.
        c.spoil(dir.path(), x);
        QString line, shown;
        ASSERT_TRUE(pick(dlg, [&](QWidget* box) {
            const auto* path = box->findChild<QLabel*>("folderDialogPath");
            const auto* picker = box->findChild<QFileDialog*>();
            QAbstractItemView* view = folderView(box);
            ASSERT_TRUE(path && picker && view);
            line = path->text();
            // The folder the view displays, read from its root index through the file system
            // model's path role.
            shown = view->rootIndex().data(QFileSystemModel::FilePathRole).toString();
            // The file dialog's own directory must agree with what its view shows, so Choose takes
            // the folder that is on screen.
            EXPECT_EQ(picker->directory().absolutePath().toStdString(), shown.toStdString());
            QTest::mouseClick(chooseButton(box), Qt::LeftButton);
        }));
        // All three, the path line, the shown folder and the chosen Directory(), fall back to the
        // temporary folder, the nearest folder left above x.
        EXPECT_EQ(line.toStdString(), dir.path().toStdString());
        EXPECT_EQ(shown.toStdString(), dir.path().toStdString());
        EXPECT_EQ(dlg.Directory().toStdString(), dir.path().toStdString());
    }
}
