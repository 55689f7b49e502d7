/*
 * Tests for reading and writing the program's settings, which live in an INI file beside the
 * program and in a per-user registry store. The fixture points the user-scope native QSettings
 * path at a temporary config folder, so each store's file can be inspected on disk. The settings
 * are globals reset by SetDefaultSettings. load() always starts the window from currentWindow()
 * before LoadSettings, and save() writes the INI file and then the registry. The free tests cover
 * the screen-fitting and panel-size helpers that loading relies on.
 */
#include "app/Settings.h"

#include "app/Unit1.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// One 1920x1080 screen at the origin that every load() fits the placement against. For example,
// {-20,10,700,500} keeps its width of 720 and is moved right by 20 to 0..720.
const QList<QRect> kScreens = {QRect(0, 0, 1920, 1080)};

// An unopenable file yields an empty array, so the content checks fail instead of stopping the
// test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first so paths in not-yet-existing folders work. Its ASSERTs only return
// from this helper, not from the calling test.
void writeAll(const QString& path, QByteArrayView bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), bytes.size()), bytes.size());
}

// A program folder, a configuration folder that stands for ~/.config (the
// registry lives there), and files for the recent-files list.
class SettingsTest : public ::testing::Test {
protected:
    // The QSettings path is redirected before SetDefaultSettings and before any ProgramRegistry
    // use, so no store outside the temporary folder is touched.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath("program");
        QDir(m_dir.path()).mkpath("config");
        QDir(m_dir.path()).mkpath("files");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config());
        SetDefaultSettings();
        m_window = currentWindow();
    }
    // The settings are globals such as Language, so each test hands defaults to the next one.
    void TearDown() override { SetDefaultSettings(); }

    QString config() const { return m_dir.filePath("config"); }
    QString ini() const { return m_dir.filePath("program/gharv.ini"); }
    // Where the registry store's file appears under the redirected config folder; tests check that
    // it exists or is gone.
    QString registryFile() const { return config() + "/Quellmark/Pictorium.conf"; }

    // Each file is made on first use with a two-byte content, because loading drops recent entries
    // that do not exist. Later calls return the same path untouched.
    QString file(int n) const
    {
        const QString path = m_dir.filePath(QStringLiteral("files/file%1.dll").arg(n));
        if (!QFileInfo::exists(path))
            writeAll(path, "MZ");
        return path;
    }

    // The window as it is when the settings are read: defaults of the
    // placement.
    static TWindowSettings currentWindow()
    {
        // The fields in order are Left, Top, Right, Bottom, Maximized, FindPanelVisible,
        // FindPanelHeight, FilePanelWidth, as the round-trip expectations confirm.
        TWindowSettings w;
        w.Placement = {100, 50, 900, 650, false, false, 240, 300};
        return w;
    }

    void load()
    {
        // Resetting first means any edge the stores lack or reject comes out as this current one,
        // e.g. Left 100.
        m_window = currentWindow();
        UserRegistry registry = ProgramRegistry();
        LoadSettings(ini(), registry, m_window, kScreens);
    }

    // WriteReg's effect depends on SaveSettingsToRegistry: with it off, the registry key and its
    // file are removed.
    void save()
    {
        WriteINI(ini(), m_window);
        UserRegistry registry = ProgramRegistry();
        WriteReg(registry, m_window);
    }

    // Every value differs from its default, and the field name holds a non-ASCII letter and a
    // comma to test how text is stored.
    static void setNonDefaults()
    {
        Language = 3;
        OpenAfterSave = false;
        ShowSeparateWindow = false;
        SmallIcons = true;
        ExpIncludeNumbers = false;
        ExpDrawBorder = false;
        ExpGrayScale = true;
        ExpDBFFieldName = QString::fromUtf8("B\xC3\x84LD, x");
        ExpTargetImageType = 2;
        ExpDBFType = 5;
    }

    static void expectNonDefaults()
    {
        EXPECT_EQ(Language, 3);
        EXPECT_FALSE(OpenAfterSave);
        EXPECT_FALSE(ShowSeparateWindow);
        EXPECT_TRUE(SmallIcons);
        EXPECT_FALSE(ExpIncludeNumbers);
        EXPECT_FALSE(ExpDrawBorder);
        EXPECT_TRUE(ExpGrayScale);
        EXPECT_EQ(ExpDBFFieldName, QString::fromUtf8("B\xC3\x84LD, x"));
        EXPECT_EQ(ExpTargetImageType, 2);
        EXPECT_EQ(ExpDBFType, 5);
    }

    static void expectDefaults()
    {
        EXPECT_EQ(Language, 0);
        EXPECT_TRUE(OpenAfterSave);
        EXPECT_TRUE(ShowSeparateWindow);
        EXPECT_FALSE(SmallIcons);
        EXPECT_TRUE(ExpIncludeNumbers);
        EXPECT_TRUE(ExpDrawBorder);
        EXPECT_FALSE(ExpGrayScale);
        EXPECT_EQ(ExpDBFFieldName, "ICON");
        EXPECT_EQ(ExpTargetImageType, 0);
        EXPECT_EQ(ExpDBFType, 0);
    }

    QTemporaryDir m_dir;
    TWindowSettings m_window;
};

// With no stores, Run becomes 1 and the registry stays off, so saving creates only the INI file.
TEST_F(SettingsTest, FirstStartHasDefaultsAndWritesOnlyTheIniFile)
{
    Language = 4;  // left over from before: reading starts at the defaults
    load();
    EXPECT_EQ(::Run, 1);
    EXPECT_FALSE(SaveSettingsToRegistry);
    expectDefaults();
    EXPECT_TRUE(m_window.RecentFiles.isEmpty());
    EXPECT_EQ(m_window.Placement.Left, 100);
    EXPECT_EQ(m_window.Placement.FindPanelHeight, 240);

    save();
    EXPECT_TRUE(QFileInfo::exists(ini()));
    EXPECT_FALSE(QFileInfo::exists(registryFile()));
    EXPECT_FALSE(SettingsKeyExists());
}

// Saving writes the Run of 1 from the first load. The second load reads it and counts up to 2.
TEST_F(SettingsTest, RoundTripThroughTheIniFile)
{
    load();
    setNonDefaults();
    for (int i = 0; i < 12; ++i)
        m_window.RecentFiles.append(file(i));
    m_window.Placement = {-20, 10, 700, 500, true, true, 300, 410};
    save();

    SetDefaultSettings();
    load();
    EXPECT_EQ(::Run, 2);
    expectNonDefaults();
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected.append(file(i));
    EXPECT_EQ(m_window.RecentFiles, expected);
    const TPlacement& p = m_window.Placement;
    // Stored as it was; its edge past the screen's is brought on when read.
    EXPECT_TRUE(readAll(ini()).contains("Left=-20\n"));
    // The stored Left=-20 keeps its width of 720 and lands at 0..720 on the single screen.
    EXPECT_EQ(std::tie(p.Left, p.Top, p.Right, p.Bottom), std::make_tuple(0, 10, 720, 500));
    EXPECT_TRUE(p.Maximized);
    EXPECT_TRUE(p.FindPanelVisible);
    EXPECT_EQ(p.FindPanelHeight, 300);
    EXPECT_EQ(p.FilePanelWidth, 410);

    const QByteArray text = readAll(ini());
    EXPECT_TRUE(text.startsWith("[Settings]\nRun=1\nSaveSettingsToRegistry=0\nLanguage=3\n"))
        << text.constData();
    // The oldest entry, position 11, is written first under the highest key.
    EXPECT_TRUE(text.contains("[Recent]\n11=")) << "the oldest is written first";
}

// Removing the INI file below makes the next load read the registry.
TEST_F(SettingsTest, RoundTripThroughTheRegistryKeepsTheRecentOrder)
{
    load();
    setNonDefaults();
    SaveSettingsToRegistry = true;
    for (int i = 0; i < 12; ++i)
        m_window.RecentFiles.append(file(i));
    m_window.Placement = {10, 20, 810, 620, false, true, 280, 350};
    save();
    ASSERT_TRUE(SettingsKeyExists());
    QFile::remove(ini());

    SetDefaultSettings();
    {
        UserRegistry registry = ProgramRegistry();
        // Run is set directly in the store; loading adds one to it (7 to 8) and writes 8 back
        // straight away.
        registry.writeInteger("Settings", "Run", 7);
        registry.flush();
    }
    load();
    EXPECT_TRUE(SaveSettingsToRegistry);
    EXPECT_EQ(::Run, 8);
    EXPECT_EQ(ProgramRegistry().readInteger("Settings", "Run", 0), 8) << "written back at once";
    expectNonDefaults();
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected.append(file(i));
    // Keys "0".."11" come back in numeric order even though a text sort would put "10" before "2".
    EXPECT_EQ(m_window.RecentFiles, expected) << "the store sorts \"10\" before \"2\"";
    EXPECT_EQ(m_window.Placement.Right, 810);
    EXPECT_EQ(m_window.Placement.FilePanelWidth, 350);
    // The flag itself is not stored in the registry; it comes from the key's presence.
    EXPECT_EQ(ProgramRegistry().readString("Settings", "SaveSettingsToRegistry", "none"), "none");
}

// When the INI file exists it alone is read, yet the registry's existence still turns registry
// saving on.
TEST_F(SettingsTest, IniFileWinsOverTheRegistry)
{
    {
        UserRegistry registry = ProgramRegistry();
        registry.writeInteger("Settings", "Run", 40);
        registry.writeInteger("Settings", "Language", 5);
        registry.flush();
    }
    writeAll(ini(), "[Settings]\nRun=3\nSaveSettingsToRegistry=0\nLanguage=2\n");
    load();
    EXPECT_EQ(::Run, 4);
    EXPECT_EQ(Language, 2);
    EXPECT_TRUE(SaveSettingsToRegistry) << "the key exists";
    EXPECT_EQ(ProgramRegistry().readInteger("Settings", "Run", 0), 40) << "the registry is not read";

    save();
    // After saving, the registry holds the new Language of 2, while its Run stays at 40.
    EXPECT_EQ(ProgramRegistry().readInteger("Settings", "Language", 0), 2) << "both stores are written";
    EXPECT_EQ(ProgramRegistry().readInteger("Settings", "Run", 0), 40);
}

// A folder at the INI path cannot be read or written: loading falls back to the registry, and
// WriteINI throws Error.
TEST_F(SettingsTest, UnreadableIniFileFallsBackToTheRegistry)
{
    {
        UserRegistry registry = ProgramRegistry();
        registry.writeInteger("Settings", "Language", 5);
        registry.flush();
    }
    QDir().mkpath(ini());  // a folder where the file should be
    load();
    EXPECT_EQ(Language, 5);
    EXPECT_THROW(WriteINI(ini(), m_window), Error);
}

// Each NSaveToRegistryClick flips the flag and reports the new state through its argument; the
// first click turns it on.
TEST_F(SettingsTest, RegistryIsWrittenOnlyWhileStorageIsOn)
{
    load();
    bool checked = SaveSettingsToRegistry;
    NSaveToRegistryClick(checked);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(SaveSettingsToRegistry);
    save();
    EXPECT_TRUE(SettingsKeyExists());

    // Another program of the maker keeps its folder alive the first time.
    writeAll(config() + "/Quellmark/Other.conf", "[Settings]\nx=1\n");
    // Turning it off removes the key and its file but leaves the maker's folder while another
    // program's file is in it.
    load();
    NSaveToRegistryClick(checked);
    EXPECT_FALSE(SaveSettingsToRegistry);
    save();
    EXPECT_FALSE(SettingsKeyExists());
    EXPECT_FALSE(QFileInfo::exists(registryFile()));
    EXPECT_TRUE(QFileInfo::exists(config() + "/Quellmark/Other.conf"));

    // With no other file left, the second save removes the empty maker's folder as well.
    QFile::remove(config() + "/Quellmark/Other.conf");
    SaveSettingsToRegistry = true;
    save();
    SaveSettingsToRegistry = false;
    save();
    EXPECT_FALSE(QFileInfo::exists(config() + "/Quellmark")) << "the empty maker's folder goes";
    EXPECT_TRUE(QFileInfo::exists(ini()));
}

// Unparsable, empty, overflowing and out-of-range values fall back to their defaults, or to the
// current window's placement. SmallIcons=2 still reads as true.
TEST_F(SettingsTest, MissingAndBrokenValuesTakeTheirDefaults)
{
    writeAll(ini(),
             "[Settings]\n"
             "Run=x\n"
             "Language=abc\n"
             "OpenAfterSave=yes\n"
             "ShowSeparateWindow=\n"
             "SmallIcons=2\n"
             "ExpGrayScale=99999999999\n"
             "ExpTargetImageType=-1\n"
             "ExpDBFType=6\n"
             "[Placement]\n"
             "Left=wide\n"
             "Maximized=0\n"
             "FindPanelHeight=1.5\n");
    load();
    EXPECT_EQ(::Run, 1);
    EXPECT_EQ(Language, 0);
    EXPECT_TRUE(OpenAfterSave);
    EXPECT_TRUE(ShowSeparateWindow);
    EXPECT_TRUE(SmallIcons);
    EXPECT_FALSE(ExpGrayScale);
    EXPECT_EQ(ExpDBFFieldName, "ICON");
    EXPECT_EQ(ExpTargetImageType, 0);
    EXPECT_EQ(ExpDBFType, 0);
    EXPECT_EQ(m_window.Placement.Left, 100);
    EXPECT_FALSE(m_window.Placement.Maximized);
    EXPECT_EQ(m_window.Placement.FindPanelHeight, 240);

    struct Case {
        const char* text;
        int32_t target;
        int32_t dbf;
    };
    // These cases show the accepted ranges: 0..2 for the image type and 0..5 for the DBF type. "3"
    // and "5" pass only for DBF, while "6" and "-1" give 0 for both. "$1" reads as 1.
    const Case ranges[] = {{"2", 2, 2}, {"3", 0, 3}, {"5", 0, 5}, {"6", 0, 0}, {"-1", 0, 0}, {"$1", 1, 1}};
    for (const Case& c : ranges) {
        writeAll(ini(),
                 QByteArray("[Settings]\nExpTargetImageType=") + c.text + "\nExpDBFType=" + c.text + "\n");
        load();
        EXPECT_EQ(ExpTargetImageType, c.target) << c.text;
        EXPECT_EQ(ExpDBFType, c.dbf) << c.text;
    }
    writeAll(ini(), "[Settings]\nRun=2147483647\n");
    load();
    // A Run already at INT32_MAX is not counted past it.
    EXPECT_EQ(::Run, INT32_MAX) << "the counter stops at its top";
}

// The byte-order mark, the comment, unknown keys and the unknown section all survive a rewrite.
// Run is added after the existing [Settings] keys.
TEST_F(SettingsTest, WritingKeepsWhatElseTheIniFileHolds)
{
    writeAll(ini(),
             "\xEF\xBB\xBF; my notes\n"
             "[Settings]\nLanguage=1\nFuture=yes\n"
             "[Tools]\nEditor=/usr/bin/vi\n"
             "[Recent]\n0=/gone\n");
    load();
    save();
    const QByteArray text = readAll(ini());
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF; my notes\n[Settings]\nLanguage=1\nFuture=yes\nRun=1\n"))
        << text.constData();
    // [Recent] stays as an empty section because its only entry no longer exists.
    EXPECT_TRUE(text.contains("\n[Tools]\nEditor=/usr/bin/vi\n[Recent]\n\n[Placement]\n"))
        << text.constData();
    EXPECT_FALSE(text.contains("gone")) << "a recent file that is gone is not written back";
}

// A rewrite changes only the value that moved. "  Run = 7" becomes "  Run = 8" with its spacing,
// and Latin-1 bytes and CRLF endings stay byte for byte.
TEST_F(SettingsTest, RewritingKeepsEveryLineItDoesNotChange)
{
    // Latin-1 in a comment and an unknown section, CRLF, blank lines,
    // indentation and quotes: all of it is the user's.
    const QByteArray before = "; Einstellungen f\xFCr Pictorium\r\n"
                              "\r\n"
                              "[Settings]\r\n"
                              "  Run = 7\r\n"
                              "ExpDBFFieldName=\"ICON\"\r\n"
                              "\r\n"
                              "[Eigene]\r\n"
                              "Pfad=C:\\Programme\\M\xFCller\r\n";
    writeAll(ini(), before);
    load();
    EXPECT_EQ(::Run, 8);
    save();
    const QByteArray after = readAll(ini());
    const QByteArray kept = "; Einstellungen f\xFCr Pictorium\r\n"
                            "\r\n"
                            "[Settings]\r\n"
                            "  Run = 8\r\n"
                            "ExpDBFFieldName=\"ICON\"\r\n";
    EXPECT_TRUE(after.startsWith(kept)) << after.constData();
    EXPECT_TRUE(after.contains("\r\n\r\n[Eigene]\r\nPfad=C:\\Programme\\M\xFCller\r\n")) << after.constData();
    EXPECT_FALSE(after.contains("\xEF\xBF\xBD")) << "no replacement characters";
    EXPECT_EQ(after.count("\n"), after.count("\r\n")) << "every line ends as the file's lines do";
}

TEST_F(SettingsTest, IniFileThatCannotBeUsedIsLeftAloneAndTheRegistryTakesOver)
{
    static const char16_t text[] = u"[Settings]\r\nLanguage=2\r\n";
    // A UTF-16 byte-order mark followed by the array's raw bytes, leaving out its terminating
    // zero.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2)
        + QByteArray(reinterpret_cast<const char*>(text), sizeof text - sizeof text[0]);
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool registryKey;
    };
    const Case cases[] = {
        {"UTF-16", [&](const QString& path) { writeAll(path, utf16); }, false},
        {"binary",
         [](const QString& path) {
             // The length is given explicitly so the embedded zero bytes are kept.
             writeAll(path,
                      QByteArray("\x7F"
                                 "ELF\2\1\1\0\0\0",
                                 10));
         },
         true},
        {"FIFO", [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini());
        // Each case starts without a key, so registryKey alone decides what Language loading can
        // find.
        ProgramRegistry().removeKey();
        if (c.registryKey) {
            UserRegistry registry = ProgramRegistry();
            registry.writeInteger("Settings", "Language", 4);
            registry.flush();
        }
        c.make(ini());
        const QFileInfo made(ini());
        // Only a regular file is read back for the later comparison.
        const QByteArray bytes = made.isFile() ? readAll(ini()) : QByteArray();

        m_window = currentWindow();
        UserRegistry registry = ProgramRegistry();
        // The returned notice names both the unusable INI file and the registry file that takes
        // over. Registry storage is on even when no key existed before.
        const QString notice = LoadSettings(ini(), registry, m_window, kScreens);
        EXPECT_TRUE(notice.contains(ini())) << notice.toStdString();
        EXPECT_TRUE(notice.contains(registryFile())) << notice.toStdString();
        EXPECT_TRUE(SaveSettingsToRegistry);
        EXPECT_EQ(Language, c.registryKey ? 4 : 0);

        Language = 3;
        EXPECT_THROW(WriteINI(ini(), m_window), Error);
        WriteReg(registry, m_window);
        EXPECT_EQ(ProgramRegistry().readInteger("Settings", "Language", 0), 3)
            << "the settings went to the registry";
        const QFileInfo left(ini());
        EXPECT_EQ(left.isFile(), made.isFile());
        // An unchanged modification time and content show that the failed WriteINI never touched
        // the file.
        EXPECT_EQ(left.lastModified(), made.lastModified());
        if (made.isFile()) {
            EXPECT_EQ(readAll(ini()), bytes) << "left as it is";
        }
    }
}

// Numeric keys give the order, and a non-numeric key comes after the rest. Missing, empty and
// folder entries are dropped. Of 0, 5 and 20..31 only the first 12 remain, so 30 and 31 go.
TEST_F(SettingsTest, RecentFilesAreFilteredAndKeptInOrder)
{
    QByteArray text = "[Recent]\n";
    text += "5=" + file(5).toUtf8() + "\n";
    text += "x=" + file(99).toUtf8() + "\n";  // not a position: after the rest
    text += "1=" + m_dir.filePath("files/missing.dll").toUtf8() + "\n";
    text += "2=\n";
    text += "3=" + m_dir.filePath("files").toUtf8() + "\n";  // a folder
    text += "0=" + file(0).toUtf8() + "\n";
    for (int i = 20; i < 32; ++i)
        text += QByteArray::number(i) + "=" + file(i).toUtf8() + "\n";
    writeAll(ini(), text);
    load();
    QStringList expected {file(0), file(5)};
    for (int i = 20; i < 30; ++i)
        expected.append(file(i));
    EXPECT_EQ(m_window.RecentFiles, expected) << "the 12 newest existing files";

    // A path with a line break would break the file open; it is not stored.
    const QString hostile = file(1) + "\n[Settings]\nRun=99";
    m_window.RecentFiles = {file(1), hostile, file(2)};
    save();
    load();
    EXPECT_EQ(::Run, 2);
    EXPECT_EQ(m_window.RecentFiles, (QStringList {file(1), file(2)}));
    // Written oldest first: file(2) under key 1, then file(1) under key 0.
    EXPECT_TRUE(
        readAll(ini()).contains("[Recent]\n1=" + file(2).toUtf8() + "\n0=" + file(1).toUtf8() + "\n"));
}

// An unwritable new value leaves the stored one in place, so reloading brings NAME back.
TEST_F(SettingsTest, FieldNameWithALineBreakKeepsTheStoredOne)
{
    writeAll(ini(), "[Settings]\nExpDBFFieldName=NAME\n");
    load();
    ExpDBFFieldName = "A\nB";
    save();
    load();
    EXPECT_EQ(ExpDBFFieldName, "NAME");
}

TEST_F(SettingsTest, PlacementRectangleThatIsNoWindowIsIgnored)
{
    // Left above Right makes no window, so both stay at the current 100 and 900.
    writeAll(ini(), "[Placement]\nLeft=500\nTop=0\nRight=400\nBottom=300\n");  // inside out
    load();
    EXPECT_EQ(std::tie(m_window.Placement.Left, m_window.Placement.Right), std::make_tuple(100, 900));

    // An edge no screen has reads as absent, as a missing one does: the
    // current one takes its place, and the edges read are kept when the
    // rectangle they make with it is a window. Nothing is computed from the
    // unusable ones.
    const struct {
        const char* values;
        TPlacement out;
    } edges[] = {
        {"Left=-2147483648\nTop=-2147483648\nRight=2147483647\nBottom=2147483647\n", {100, 50, 900, 650}},
        {"Left=-2147483648\nTop=0\nRight=2147483647\nBottom=300\n", {100, 0, 900, 300}},
        {"Left=2147483000\nTop=0\nRight=2147483647\nBottom=300\n", {100, 0, 900, 300}},
        {"Left=0\nTop=-20000000\nRight=800\nBottom=600\n", {0, 50, 800, 600}},
        {"Left=-16777216\nTop=60\nRight=16777216\nBottom=500\n", {100, 60, 900, 500}},
        {"Left=-16777215\nTop=60\nRight=-16776415\nBottom=500\n", {0, 60, 800, 500}},
        // With the current edges the rest makes no window: all stay current.
        {"Left=-2147483648\nTop=0\nRight=50\nBottom=300\n", {100, 50, 900, 650}},
        {"Left=0\nTop=700\nRight=800\nBottom=2147483647\n", {100, 50, 900, 650}},
    };
    for (const auto& c : edges) {
        writeAll(ini(), QByteArray("[Placement]\n") + c.values);
        load();
        const TPlacement& p = m_window.Placement;
        EXPECT_EQ(std::tie(p.Left, p.Top, p.Right, p.Bottom),
                  std::tie(c.out.Left, c.out.Top, c.out.Right, c.out.Bottom))
            << c.values;
    }
    // Far off, but a rectangle all the same: brought back onto the screen.
    writeAll(ini(), "[Placement]\nLeft=-16000000\nTop=0\nRight=-15999200\nBottom=600\n");
    load();
    EXPECT_EQ(std::tie(m_window.Placement.Left, m_window.Placement.Right), std::make_tuple(0, 800));
}

// A window wholly inside the union of the screens stays put. Otherwise it is moved, and cut down
// if too large, onto a screen. With no screens it is left unchanged.
TEST(PlaceOnScreen, BringsAWindowThatDoesNotFitWhollyOn)
{
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* what;
        QList<QRect> screens;
        TPlacement in;
        TPlacement out;
    };
    // For example, the 850x600 window on a 1024x768 screen is pushed back to the right and bottom
    // edges, giving 174..1024 and 168..768. The window below the shorter screen lies mostly on the
    // second one and moves there, giving left 1920 and top 1024-560=464.
    const Case cases[] = {
        {"on the screen", two, {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"on the second screen", two, {2000, 100, 2600, 500}, {2000, 100, 2600, 500}},
        {"across both screens", two, {1800, 100, 2400, 900}, {1800, 100, 2400, 900}},
        {"filling the screen", two, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"saved on a larger screen", {QRect(0, 0, 1024, 768)}, {699, 460, 1549, 1060}, {174, 168, 1024, 768}},
        {"its title bar above the screen", two, {300, -20, 1100, 580}, {300, 0, 1100, 600}},
        {"mostly off", two, {-700, -100, 100, 500}, {0, 0, 800, 600}},
        {"below the shorter screen, mostly on it", two, {1800, 500, 2400, 1060}, {1920, 464, 2520, 1024}},
        {"where a screen was", two, {4000, 200, 4800, 800}, {2400, 200, 3200, 800}},
        {"above every screen", two, {300, -5000, 1100, -4400}, {300, 0, 1100, 600}},
        {"taller than its screen", two, {100, -50, 900, 1150}, {100, 0, 900, 1080}},
        {"too large for its screen", two, {5000, 0, 7000, 3000}, {1920, 0, 3200, 1024}},
        {"on an offset screen",
         {QRect(-1280, -200, 1280, 1024)},
         {-300, 700, 500, 1300},
         {-800, 224, 0, 824}},
        {"no screens known", {}, {9000, 9000, 9800, 9600}, {9000, 9000, 9800, 9600}},
        {"at the far end of the numbers",
         {QRect(0, 0, 800, 600)},
         {2147483000, 2147483000, 2147483647, 2147483647},
         {153, 0, 800, 600}},
        {"spanning all numbers",
         {QRect(0, 0, 800, 600)},
         {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647},
         {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        TPlacement p = c.in;
        PlaceOnScreen(p, c.screens);
        EXPECT_EQ(std::tie(p.Left, p.Top, p.Right, p.Bottom),
                  std::tie(c.out.Left, c.out.Top, c.out.Right, c.out.Bottom))
            << c.what;
    }
    // The QRect form fits the same way: 982+303 passes 1024, so x becomes 1024-303=721, and y
    // becomes 768-210=558.
    EXPECT_EQ(PlaceOnScreen(QRect(982, 703, 303, 210), {QRect(0, 0, 1024, 768)}), QRect(721, 558, 303, 210));
}

// The minimum is applied before the limit, so a limit below the minimum wins, as 300 with 172 and
// 100 gives 100.
TEST(ClampPanelSize, RaisesToTheMinimumThenCutsToTheLimit)
{
    EXPECT_EQ(ClampPanelSize(10, 172, 600), 172);
    EXPECT_EQ(ClampPanelSize(-5, 172, 600), 172);
    EXPECT_EQ(ClampPanelSize(300, 172, 600), 300);
    EXPECT_EQ(ClampPanelSize(5000, 172, 600), 600);
    EXPECT_EQ(ClampPanelSize(300, 172, 100), 100) << "a window smaller than the minimum";
}

TEST_F(SettingsTest, IniFileLivesBesideTheProgramWhenItCan)
{
    const QString program = m_dir.filePath("program");
    // The program's folder is used when usable. A folder that does not exist sends the file to the
    // maker's config subfolder.
    EXPECT_EQ(IniFileName(program, config()), program + "/gharv.ini");
    EXPECT_EQ(IniFileName(m_dir.filePath("nowhere"), config()), config() + "/Quellmark/Pictorium/gharv.ini");

    // The fallback folder is made when the file is first written.
    const QString fallback = IniFileName(m_dir.filePath("nowhere"), config());
    // WriteINI creates the missing fallback folders itself.
    WriteINI(fallback, m_window);
    EXPECT_TRUE(QFileInfo(fallback).isFile());

    // Skipped for root, whose access ignores these folder permissions.
    if (geteuid() != 0) {
        const QString locked = m_dir.filePath("locked");
        QDir().mkpath(locked);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(IniFileName(locked, config()), config() + "/Quellmark/Pictorium/gharv.ini");
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeAll(locked + "/gharv.ini", "");
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // An existing file is chosen even in a folder where a new one could not be made.
        EXPECT_EQ(IniFileName(locked, config()), locked + "/gharv.ini") << "an existing file is used";
        // Write permission is restored so the temporary folder can remove its contents.
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

}  // namespace
