/*
 * Loads and saves the program-wide settings, the recent-files list and the main window's placement
 * through two stores that share section and value names: an INI file and the user's registry.
 * LoadSettings puts every setting back to its default, then reads the INI file, and falls back to
 * the registry when the file was skipped or could not be read. The readers check ranges, drop
 * paths with line breaks or that are no longer files, and pull the restored rectangle onto the
 * screens with PlaceOnScreen. At exit WriteINI merges into the loaded file, and WriteReg either
 * writes the same values or removes the key, depending on SaveSettingsToRegistry.
 */
#include "app/Settings.h"

#include "app/Unit1.h"
#include "kxCommon/kxFileUtils.h"
#include "platform/Exceptions.h"

#include <QFileInfo>
#include <QRegion>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <vector>

using platform::IniStore;

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kRecent = QStringLiteral("Recent");
const QString kPlacement = QStringLiteral("Placement");

// Both CR and LF are checked, since either one ends an INI line.
bool hasLineBreak(const QString& text) { return text.contains(u'\n') || text.contains(u'\r'); }

// The values of "Settings" from "Language" on, which both stores share.
void readCommonSettings(const IniStore& Store)
{
    // Each fallback equals the value SetDefaultSettings gives, so a missing key leaves the default
    // in place.
    Language = Store.readInteger(kSettings, QStringLiteral("Language"), 0);
    OpenAfterSave = Store.readBool(kSettings, QStringLiteral("OpenAfterSave"), true);
    ShowSeparateWindow = Store.readBool(kSettings, QStringLiteral("ShowSeparateWindow"), true);
    SmallIcons = Store.readBool(kSettings, QStringLiteral("SmallIcons"), false);
    ExpIncludeNumbers = Store.readBool(kSettings, QStringLiteral("ExpIncludeNumbers"), true);
    ExpDrawBorder = Store.readBool(kSettings, QStringLiteral("ExpDrawBorder"), true);
    ExpGrayScale = Store.readBool(kSettings, QStringLiteral("ExpGrayScale"), false);
    ExpDBFFieldName = Store.readString(kSettings, QStringLiteral("ExpDBFFieldName"), QStringLiteral("ICON"));
    ExpTargetImageType = Store.readInteger(kSettings, QStringLiteral("ExpTargetImageType"), 0);
    // Only 0..2 are accepted; any other stored number, such as 3 or -1, reverts to 0.
    if (ExpTargetImageType < 0 || ExpTargetImageType > 2)
        ExpTargetImageType = 0;
    ExpDBFType = Store.readInteger(kSettings, QStringLiteral("ExpDBFType"), 0);
    // The accepted range is 0..5; anything outside it reverts to 0.
    if (ExpDBFType < 0 || ExpDBFType > 5)
        ExpDBFType = 0;
}

// Uses the same names as readCommonSettings, so either store reads back what was written here.
void writeCommonSettings(IniStore& Store)
{
    Store.writeInteger(kSettings, QStringLiteral("Language"), Language);
    Store.writeBool(kSettings, QStringLiteral("OpenAfterSave"), OpenAfterSave);
    Store.writeBool(kSettings, QStringLiteral("ShowSeparateWindow"), ShowSeparateWindow);
    Store.writeBool(kSettings, QStringLiteral("SmallIcons"), SmallIcons);
    Store.writeBool(kSettings, QStringLiteral("ExpIncludeNumbers"), ExpIncludeNumbers);
    Store.writeBool(kSettings, QStringLiteral("ExpDrawBorder"), ExpDrawBorder);
    Store.writeBool(kSettings, QStringLiteral("ExpGrayScale"), ExpGrayScale);
    // A line break would split the INI line; the stored name then stays.
    if (!hasLineBreak(ExpDBFFieldName))
        Store.writeString(kSettings, QStringLiteral("ExpDBFFieldName"), ExpDBFFieldName);
    Store.writeInteger(kSettings, QStringLiteral("ExpTargetImageType"), ExpTargetImageType);
    Store.writeInteger(kSettings, QStringLiteral("ExpDBFType"), ExpDBFType);
}

// The value read plus one; a counter at its top stays there.
int32_t nextRun(int32_t read) { return read == std::numeric_limits<int32_t>::max() ? read : read + 1; }

// Names are the positions in the menu, "0" the newest. They are taken in
// that order whatever order the store keeps (the registry sorts them as
// text, "10" before "2"); other names follow in the store's order.
QStringList readRecent(const IniStore& Store)
{
    // position is the parsed name, or INT64_MAX for a name that is not a non-negative integer, so
    // such entries sort after every numbered one; order is the index in the store and breaks ties.
    struct Entry {
        int64_t position;
        qsizetype order;
        QString path;
    };
    std::vector<Entry> entries;
    const platform::IniValues values = Store.readSectionValues(kRecent);
    entries.reserve(static_cast<size_t>(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Names "10", "2", "x" and "0" give positions 10, 2, INT64_MAX and 0, which sort to 0, 2,
        // 10, then "x".
        const std::optional<int32_t> p = platform::parseInteger(values[i].first);
        entries.push_back({p && *p >= 0 ? *p : INT64_MAX, i, values[i].second});
    }
    // std::sort is not stable, so ties, such as two names that are not numbers, fall back to store
    // order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.position != b.position ? a.position < b.position : a.order < b.order;
    });
    QStringList recent;
    for (const Entry& e : entries) {
        // The cap of kMaxRecentFiles counts accepted paths only, so skipped entries do not use up
        // slots.
        if (recent.size() == kMaxRecentFiles)
            break;
        // Empty paths, paths with line breaks and paths that are no longer regular files are
        // dropped.
        if (!e.path.isEmpty() && !hasLineBreak(e.path) && QFileInfo(e.path).isFile())
            recent.append(e.path);
    }
    return recent;
}

void writeRecent(IniStore& Store, const QStringList& Recent)
{
    // The same filter as readRecent, without the file check, and the same cap, applied before
    // anything is written.
    QStringList kept;
    for (const QString& path : Recent) {
        if (kept.size() == kMaxRecentFiles)
            break;
        if (!path.isEmpty() && !hasLineBreak(path))
            kept.append(path);
    }
    // Cleared first so that names left from an earlier, longer list, such as "11", do not survive
    // the write.
    Store.eraseSection(kRecent);
    // The oldest first, as a reader that puts each on top expects.
    for (qsizetype p = kept.size() - 1; p >= 0; --p)
        Store.writeString(kRecent, QString::number(p), kept[p]);
}

// True when every point of the rectangle lies on one of the screens.
bool onScreens(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom, const QList<QRect>& Screens)
{
    // The union of all screens; uniting an empty QRect with a screen yields that screen.
    QRect bounds;
    for (const QRect& screen : Screens)
        bounds |= screen;
    // Past the screens' bounds it is off them; within, it fits an int.
    if (Left < bounds.left() || Top < bounds.top() || Right > int64_t {bounds.left()} + bounds.width()
        || Bottom > int64_t {bounds.top()} + bounds.height())
        return false;
    // The window's area minus every screen; whatever remains lies on no screen. For a window
    // 0..100 and a single screen 0..80 wide, the strip 80..100 remains, so the result is false.
    QRegion off(QRect(static_cast<int>(Left), static_cast<int>(Top), static_cast<int>(Right - Left),
                      static_cast<int>(Bottom - Top)));
    for (const QRect& screen : Screens)
        off -= screen;
    return off.isEmpty();
}

// Qt's own limit on a window's size; coordinates past it are no screen's.
bool edgeUsable(int32_t Edge) { return Edge >= -QWIDGETSIZE_MAX && Edge <= QWIDGETSIZE_MAX; }

// Every value falls back to Current, the window's own state, so a store with no Placement section
// reproduces that state.
TPlacement readPlacement(const IniStore& Store, const TPlacement& Current, const QList<QRect>& Screens)
{
    TPlacement result = Current;
    // A stored false never clears a Maximized that is already set in Current.
    if (Store.readBool(kPlacement, QStringLiteral("Maximized"), false))
        result.Maximized = true;
    // An edge no window can have reads as absent, as a missing one does;
    // the others stay when the rectangle they make is a window.
    const auto edge = [&](const QString& Name, int32_t CurrentEdge) {
        const int32_t value = Store.readInteger(kPlacement, Name, CurrentEdge);
        return edgeUsable(value) ? value : CurrentEdge;
    };
    result.Left = edge(QStringLiteral("Left"), Current.Left);
    result.Top = edge(QStringLiteral("Top"), Current.Top);
    result.Right = edge(QStringLiteral("Right"), Current.Right);
    result.Bottom = edge(QStringLiteral("Bottom"), Current.Bottom);
    // A mix of stored and current edges can be inverted: stored Left 900 with a missing Right that
    // keeps the current 800. In that case all four edges go back to Current together.
    if (!PlacementUsable(result)) {
        result.Left = Current.Left;
        result.Top = Current.Top;
        result.Right = Current.Right;
        result.Bottom = Current.Bottom;
    }
    // Runs on the restored current rectangle too, so the result always lies on the given screens
    // when any have an area.
    PlaceOnScreen(result, Screens);
    // Visibility defaults to false rather than to Current; the panel sizes are left unclamped
    // here.
    result.FindPanelVisible = Store.readBool(kPlacement, QStringLiteral("FindPanelVisible"), false);
    result.FindPanelHeight
        = Store.readInteger(kPlacement, QStringLiteral("FindPanelHeight"), Current.FindPanelHeight);
    result.FilePanelWidth
        = Store.readInteger(kPlacement, QStringLiteral("FilePanelWidth"), Current.FilePanelWidth);
    return result;
}

// Writes each field under the name readPlacement reads, with no checks; the rectangle is stored
// exactly as the window reports it.
void writePlacement(IniStore& Store, const TPlacement& P)
{
    Store.writeInteger(kPlacement, QStringLiteral("FindPanelHeight"), P.FindPanelHeight);
    Store.writeInteger(kPlacement, QStringLiteral("FilePanelWidth"), P.FilePanelWidth);
    Store.writeBool(kPlacement, QStringLiteral("FindPanelVisible"), P.FindPanelVisible);
    Store.writeInteger(kPlacement, QStringLiteral("Left"), P.Left);
    Store.writeInteger(kPlacement, QStringLiteral("Top"), P.Top);
    Store.writeInteger(kPlacement, QStringLiteral("Right"), P.Right);
    Store.writeInteger(kPlacement, QStringLiteral("Bottom"), P.Bottom);
    Store.writeBool(kPlacement, QStringLiteral("Maximized"), P.Maximized);
}

// The recent files and the placement come from the same store as the common settings; the
// placement passed in serves as the defaults.
void readWindow(const IniStore& Store, TWindowSettings& Window, const QList<QRect>& Screens)
{
    Window.RecentFiles = readRecent(Store);
    Window.Placement = readPlacement(Store, Window.Placement, Screens);
}

}  // namespace

platform::UserRegistry ProgramRegistry()
{
    return platform::UserRegistry(QStringLiteral("Quellmark"), QStringLiteral("Pictorium"));
}

bool SettingsKeyExists() { return ProgramRegistry().keyExists(); }

// An existing file beside the program wins even in a read-only folder; otherwise a writable
// program folder is used, and failing both, the per-user configuration folder.
QString IniFileName(const QString& ProgramDir, const QString& ConfigDir)
{
    const QString name = QStringLiteral("gharv.ini");
    const QString beside = AddBackslash(ProgramDir) + name;
    const QFileInfo folder(ProgramDir);
    if (QFileInfo::exists(beside) || (folder.isDir() && folder.isWritable()))
        return beside;
    // An empty ConfigDir means Qt's generic configuration location.
    const QString config = ConfigDir.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        : ConfigDir;
    return AddBackslash(config) + QStringLiteral("Quellmark/Pictorium/") + name;
}

void SetDefaultSettings()
{
    // Run starts at 0, and each reader stores the count it read plus one.
    Run = 0;
    SaveSettingsToRegistry = false;
    Language = 0;
    OpenAfterSave = true;
    ShowSeparateWindow = true;
    SmallIcons = false;
    ExpIncludeNumbers = true;
    ExpDrawBorder = true;
    ExpGrayScale = false;
    ExpDBFFieldName = QStringLiteral("ICON");
    ExpTargetImageType = 0;
    ExpDBFType = 0;
}

QString LoadSettings(const QString& IniFile, platform::UserRegistry& Registry, TWindowSettings& Window,
                     const QList<QRect>& Screens)
{
    SetDefaultSettings();
    // The key exists only while registry storage was on at the last exit, because WriteReg removes
    // it otherwise; its presence therefore stands for "on".
    SaveSettingsToRegistry = Registry.keyExists();
    bool read = false;
    QString notice;
    // With the key present and no INI file, the file is skipped. With the key absent, the file is
    // read even when missing, which gives all defaults.
    if (!SaveSettingsToRegistry || QFileInfo::exists(IniFile)) {
        QString error;
        read = ReadINI(IniFile, Registry, Window, Screens, &error);
        if (!read) {
            // WriteINI leaves such a file alone, so without the registry
            // every change would be lost at exit.
            SaveSettingsToRegistry = true;
            notice = QStringLiteral("The settings file cannot be used: %1\n"
                                    "It is left as it is, and the settings are kept in %2.")
                         .arg(error, Registry.fileName());
        }
    }
    // A failed INI read has set SaveSettingsToRegistry, so the registry is read whenever the INI
    // file was skipped or failed.
    if (!read && SaveSettingsToRegistry)
        ReadReg(Registry, Window, Screens);
    return notice;
}

bool ReadINI(const QString& FileName, const platform::UserRegistry& Registry, TWindowSettings& Window,
             const QList<QRect>& Screens, QString* Error)
{
    // The file is read whole before anything is applied, and reading the
    // values cannot fail: a file that cannot be read changes nothing.
    platform::IniFile ini(FileName);
    if (!ini.load(Error))
        return false;
    // Counts start-ups as the stored count plus one, held at INT32_MAX instead of wrapping.
    Run = nextRun(ini.readInteger(kSettings, QStringLiteral("Run"), 0));
    // An existing registry key turns registry storage on even when the file says it is off.
    SaveSettingsToRegistry
        = ini.readBool(kSettings, QStringLiteral("SaveSettingsToRegistry"), false) || Registry.keyExists();
    readCommonSettings(ini);
    readWindow(ini, Window, Screens);
    return true;
}

void ReadReg(platform::UserRegistry& Registry, TWindowSettings& Window, const QList<QRect>& Screens)
{
    Run = nextRun(Registry.readInteger(kSettings, QStringLiteral("Run"), 0));
    // Only the count is stored at once; every other value waits for WriteReg at exit.
    Registry.writeInteger(kSettings, QStringLiteral("Run"), Run);
    // Start-up never stops for the settings: a registry that cannot be
    // written only loses the count.
    try {
        Registry.flush();
    } catch (const platform::Error&) {}
    readCommonSettings(Registry);
    readWindow(Registry, Window, Screens);
}

void WriteINI(const QString& FileName, const TWindowSettings& Window)
{
    platform::IniFile ini(FileName);
    QString error;
    // What the file holds besides our values is kept, so one that cannot
    // be read is not replaced.
    if (!ini.load(&error))
        throw platform::Error(error);
    // Run and SaveSettingsToRegistry are written to the file only, never by WriteReg.
    ini.writeInteger(kSettings, QStringLiteral("Run"), Run);
    ini.writeBool(kSettings, QStringLiteral("SaveSettingsToRegistry"), SaveSettingsToRegistry);
    writeCommonSettings(ini);
    writeRecent(ini, Window.RecentFiles);
    writePlacement(ini, Window.Placement);
    // Both failures throw, so the caller decides whether the loss is reported.
    if (!ini.save(&error))
        throw platform::Error(error);
}

void WriteReg(platform::UserRegistry& Registry, const TWindowSettings& Window)
{
    if (SaveSettingsToRegistry) {
        writeCommonSettings(Registry);
        writeRecent(Registry, Window.RecentFiles);
        writePlacement(Registry, Window.Placement);
        // Unlike ReadReg, a failed flush is not caught here.
        Registry.flush();
    } else if (Registry.keyExists()) {
        Registry.removeKey();
    }
}

void NSaveToRegistryClick(bool& Checked)
{
    // The value is flipped in place and the global follows it; nothing is stored until exit.
    Checked = !Checked;
    SaveSettingsToRegistry = Checked;
}

int32_t ClampPanelSize(int32_t Value, int32_t MinSize, int32_t Limit)
{
    // MinSize is tested first, so when Limit is below MinSize the result is MinSize: (50, 100, 80)
    // gives 100.
    if (Value < MinSize)
        return MinSize;
    if (Value > Limit)
        return Limit;
    return Value;
}

bool PlacementUsable(const TPlacement& Placement)
{
    for (const int32_t edge : {Placement.Left, Placement.Top, Placement.Right, Placement.Bottom})
        if (!edgeUsable(edge))
            return false;
    // Right and bottom are exclusive, so Right equal to Left means zero width and is rejected.
    return Placement.Right > Placement.Left && Placement.Bottom > Placement.Top;
}

void PlaceOnScreen(TPlacement& Placement, const QList<QRect>& Screens)
{
    // Widened to 64 bits so that sums and differences of edges near the int32 limits cannot
    // overflow.
    const int64_t left = Placement.Left;
    const int64_t top = Placement.Top;
    const int64_t right = Placement.Right;
    const int64_t bottom = Placement.Bottom;
    // An empty or inverted rectangle is left as it is.
    if (right <= left || bottom <= top)
        return;

    QList<QRect> screens;
    // Screens without an area are dropped, so they can never become the target.
    for (const QRect& screen : Screens)
        if (screen.width() > 0 && screen.height() > 0)
            screens << screen;
    if (screens.isEmpty() || onScreens(left, top, right, bottom, screens))
        return;

    // The screen that shows most of it, else the nearest.
    const QRect* target = nullptr;
    int64_t targetShown = 0;
    double targetDistance = 0;
    for (const QRect& screen : screens) {
        const int64_t sl = screen.left();
        const int64_t st = screen.top();
        const int64_t shownWidth
            = std::max<int64_t>(0, std::min(right, sl + screen.width()) - std::max(left, sl));
        const int64_t shownHeight
            = std::max<int64_t>(0, std::min(bottom, st + screen.height()) - std::max(top, st));
        // The area of the window that this screen shows, in pixels.
        const int64_t shown = shownWidth * shownHeight;
        // Centres are compared in doubles: their squares overflow 64 bits.
        const double dx = (static_cast<double>(left) + static_cast<double>(right)) / 2.0
            - (static_cast<double>(sl) + screen.width() / 2.0);
        const double dy = (static_cast<double>(top) + static_cast<double>(bottom)) / 2.0
            - (static_cast<double>(st) + screen.height() / 2.0);
        const double distance = dx * dx + dy * dy;
        // A screen replaces the target only when it shows strictly more, so among equal overlaps
        // the earlier one, and thus the primary, wins. Distance decides only when no screen shows
        // any of the window.
        if (!target || shown > targetShown
            || (shown == targetShown && shown == 0 && distance < targetDistance)) {
            target = &screen;
            targetShown = shown;
            targetDistance = distance;
        }
    }

    const int64_t sl = target->left();
    const int64_t st = target->top();
    // A dimension shrinks only when it exceeds the screen. The edge is then clamped into the range
    // that fits, which moves it the least: on a 1920-wide screen at 0, a window at 1800 that is
    // 400 wide moves to 1520..1920.
    const int64_t width = std::min<int64_t>(right - left, target->width());
    const int64_t height = std::min<int64_t>(bottom - top, target->height());
    const int64_t newLeft = std::clamp<int64_t>(left, sl, sl + target->width() - width);
    const int64_t newTop = std::clamp<int64_t>(top, st, st + target->height() - height);
    // The results lie within the target screen, so the narrowing casts cannot overflow.
    Placement.Left = static_cast<int32_t>(newLeft);
    Placement.Top = static_cast<int32_t>(newTop);
    Placement.Right = static_cast<int32_t>(newLeft + width);
    Placement.Bottom = static_cast<int32_t>(newTop + height);
}

QRect PlaceOnScreen(const QRect& Frame, const QList<QRect>& Screens)
{
    TPlacement placement;
    placement.Left = Frame.left();
    placement.Top = Frame.top();
    // Right and bottom are left plus width and top plus height, the exclusive edges, not
    // QRect::right(), which is one less.
    placement.Right = Frame.left() + Frame.width();
    placement.Bottom = Frame.top() + Frame.height();
    PlaceOnScreen(placement, Screens);
    // Converts the exclusive edges back into a position and a size.
    return {placement.Left, placement.Top, placement.Right - placement.Left,
            placement.Bottom - placement.Top};
}
