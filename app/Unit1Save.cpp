// The save commands of the main window and the save routines they call.
#include "app/Unit1.h"

#include "app/IconGridSource.h"
#include "app/IconSaver.h"
#include "app/myutils.h"
#include "kxCommon/KXImageBox.h"
#include "kxCommon/kxDialog.h"
#include "kxCommon/kxFileUtils.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

namespace {

// The grid as the save routines read it.
class GridSource : public TIconGridSource {
public:
    // Holds a reference to the grid, so a GridSource must not outlive the grid it reads; each call
    // below goes straight to the grid, and Height is the widget's own height, not a count of rows.
    explicit GridSource(TKXImageBox& grid) : m_grid(grid) {}
    int Count() const override { return m_grid.Count(); }
    const platform::Icon& GetIcon(int Index) const override { return m_grid.GetIcon(Index); }
    int ColCount() const override { return m_grid.ColCount(); }
    int ColWidth() const override { return m_grid.ColWidth(); }
    int Height() const override { return m_grid.height(); }
    int ItemWidth() const override { return m_grid.ItemWidth(); }
    int ItemHeight() const override { return m_grid.ItemHeight(); }
    void DrawAll(QPainter& Painter) const override
    {
        // The grid draws on a platform canvas, so the painter the save routines give is wrapped
        // for the length of this one call.
        platform::Canvas canvas(Painter);
        m_grid.DrawAll(canvas);
    }

private:
    TKXImageBox& m_grid;
};

}  // namespace

// Skips FilterIndex opening parentheses, then takes the text between the first dot and the first
// closing parenthesis after that point. For "Icons (*.ico)|*.ico|Bitmaps (*.bmp)|*.bmp" and index
// 2, two skips leave "*.bmp)|*.bmp", the dot is at 1 and the parenthesis at 5, giving "bmp". An
// entry of "(*.*)" gives "*", returned as an empty extension.
QString FilterDefaultExt(const QString& WindowsFilter, int FilterIndex)
{
    QString rest = WindowsFilter;
    for (int i = 0; i < FilterIndex; ++i)
        rest = rest.mid(rest.indexOf(u'(') + 1);
    const qsizetype dot = rest.indexOf(u'.');
    const qsizetype close = rest.indexOf(u')');
    const QString ext = dot >= 0 && close > dot ? rest.mid(dot + 1, close - dot - 1) : QString();
    return ext == u"*" ? QString() : ext;
}

void OpenWithShell(QString FileName, const QString& Ext)
{
    // The extension is added only when the name as given is not there, has no suffix of its own,
    // and the extended name is there; with the empty Ext both callers here pass, the name goes to
    // the shell as it is.
    if (!QFileInfo::exists(FileName) && !Ext.isEmpty() && QFileInfo(FileName).suffix().isEmpty()
        && QFileInfo::exists(FileName + u'.' + Ext))
        FileName += u'.' + Ext;
    platform::shellOpener().open(QUrl::fromLocalFile(FileName));
}

// A source and a saver are made for each call, so each save reads the grid as it stands at that
// moment.
int TForm1::SaveIcon(int IconIndex, const QString& FileName, int FileType, bool GrayScale)
{
    GridSource grid(*FScrollBox->ImageBox());
    TIconSaver saver(grid, FFileName);
    return saver.SaveIcon(IconIndex, FileName, FileType, GrayScale);
}

void TForm1::SaveAllAsOne(const QString& FileName, int DestType, bool GrayScale)
{
    GridSource grid(*FScrollBox->ImageBox());
    TIconSaver saver(grid, FFileName);
    saver.SaveAllAsOne(FileName, DestType, GrayScale);
    // Left-out icons are kept under the open file's name until ReportSkippedIcons shows them and
    // empties the list.
    if (!saver.Skipped().isEmpty())
        FSkippedIcons.push_back({FFileName, saver.Skipped(), {}});
}

void TForm1::SaveAll(const QString& SrcFileName, const QString& DestDir, const QString& DestFileName,
                     const QString& DestExt, const QString& DBFFieldName, int FileType, int DBFType,
                     bool IncludeNumbers, bool DrawBorders, bool GrayScale, bool Small, int TargetImageType,
                     int& SaveCount, uint16_t& ConfirmResult, QSet<QString>& WrittenNames)
{
    GridSource grid(*FScrollBox->ImageBox());
    TIconSaver saver(grid, FFileName);
    // What was left out is known after a failure too; a run over several
    // files names each file with its own icons.
    struct KeepSkipped {
        TIconSaver& saver;
        // An empty source means the grid's own file, which is the name the report must show.
        QString source;
        std::vector<TLeftOut>& skipped;
        ~KeepSkipped()
        {
            if (!saver.Skipped().isEmpty())
                skipped.push_back({source, saver.Skipped(), {}});
        }
    } keep {saver, SrcFileName.isEmpty() ? FFileName : SrcFileName, FSkippedIcons};
    saver.SaveAll(SrcFileName, DestDir, DestFileName, DestExt, DBFFieldName, FileType, DBFType,
                  IncludeNumbers, DrawBorders, GrayScale, Small, TargetImageType, SaveCount, ConfirmResult,
                  WrittenNames);
}

std::optional<platform::MessageRequest> TForm1::ReportSkippedIcons()
{
    // An empty list shows no box and gives nothing back.
    if (FSkippedIcons.empty())
        return std::nullopt;
    QStringList lines;
    // An entry with a reason stands for a whole file that gave no icons; an entry without one
    // lists the indexes of the icons that were left out.
    for (const auto& [source, skipped, reason] : FSkippedIcons) {
        if (!reason.isEmpty()) {
            // The reason's own final period is dropped so that "; nothing of it was saved."
            // follows it as one sentence.
            lines << (reason.endsWith(u'.') ? reason.chopped(1) : reason)
                    + QStringLiteral("; nothing of it was saved.");
            continue;
        }
        QStringList numbers;
        for (const int i : skipped)
            numbers << QString::number(qint64 {i} + 1);
        const QString text = numbers.size() == 1
            ? QStringLiteral("Icon %1 of \"%2\" cannot be read; it was not saved.")
            : QStringLiteral("Icons %1 of \"%2\" cannot be read; they were not saved.");
        lines << text.arg(numbers.join(QStringLiteral(", ")), source);
    }
    // Emptied before the box is shown, so a later report never repeats these lines.
    FSkippedIcons.clear();
    const platform::MessageRequest report {ApplicationTitle(), lines.join(QStringLiteral("\r\n")),
                                           platform::MsgType::Warning, platform::mbOK, platform::mrOk};
    platform::messageBoxes().show(report);
    return report;
}

void TForm1::CheckSelection()
{
    if (FScrollBox->ImageBox()->ItemIndex() >= 0)
        return;
    platform::messageBoxes().show({ApplicationTitle(), GetMessageText(606), platform::MsgType::Warning,
                                   platform::mbOK, platform::mrOk});
    // Throwing Abort after the warning ends the calling command at this point, and the save dialog
    // is never opened.
    throw platform::Abort();
}

void TForm1::SaveDlgTypeChange()
{
    FSaveDlgDefaultExt = FilterDefaultExt(FSaveDlgFilter, FSaveDlgFilterIndex);
}

// Gives back the chosen name with its one-based filter index, or nothing when the dialog is
// cancelled.
std::optional<std::pair<QString, int>> TForm1::RunSaveDialog(int TitleId, const QString& Filter)
{
    platform::SaveRequest request;
    request.title = GetUIText(TitleId);
    request.filters = DialogFilter(Filter).split(QStringLiteral(";;"));
    FSaveDlgFilter = Filter;
    // The index stays from the last use; one past this filter's entries
    // would give an extension that no entry shows.
    if (FSaveDlgFilterIndex < 1 || FSaveDlgFilterIndex > request.filters.size())
        FSaveDlgFilterIndex = 1;
    SaveDlgTypeChange();
    request.filterIndex = FSaveDlgFilterIndex;
    request.initialDir = FSaveDlgInitialDir;
    request.defaultExt = FSaveDlgDefaultExt;
    request.proposedName = MakeUniqueFileName(FSaveDlgInitialDir, FFileName, FSaveDlgDefaultExt);
    // Keeps the default extension in step with whatever entry the user picks while the dialog is
    // still open.
    request.onTypeChange = [this](int FilterIndex) {
        FSaveDlgFilterIndex = FilterIndex;
        SaveDlgTypeChange();
        return FSaveDlgDefaultExt;
    };
    const auto answer = platform::fileDialogs().save(this, request);
    if (!answer)
        return std::nullopt;
    FSaveDlgFilterIndex = answer->filterIndex;
    // The next save dialog opens in the folder of this save.
    FSaveDlgInitialDir = QFileInfo(answer->fileName).absolutePath();
    return std::make_pair(answer->fileName, answer->filterIndex);
}

void TForm1::SaveSelClick()
{
    CheckSelection();
    const auto chosen = RunSaveDialog(701, GetUIText(803) + u'|' + GetUIText(801));
    if (!chosen)
        return;
    // The filter index counts from one, while SaveIcon takes a file type that counts from zero.
    SaveIcon(FScrollBox->ImageBox()->ItemIndex(), chosen->first, chosen->second - 1, false);
    if (OpenAfterSave)
        OpenWithShell(chosen->first, QString());
}

void TForm1::SaveAllAsOneClick()
{
    const auto chosen = RunSaveDialog(701, GetUIText(801));
    if (!chosen)
        return;
    // Cleared first so that the report afterwards names only what this save left out.
    FSkippedIcons.clear();
    {
        // The scope ends before the report, so the normal cursor is back when the box shows.
        platform::WaitCursor wait;
        SaveAllAsOne(chosen->first, chosen->second, false);
    }
    ReportSkippedIcons();
    if (OpenAfterSave)
        OpenWithShell(chosen->first, QString());
}

// No list of sources means a single pass over the open file.
void TForm1::SaveAllClick(int FileType) { RunSaveAll(FileType, std::nullopt); }

void TForm1::SaveAllListClick(int FileType, const QString& Folder, const QStringList& Entries)
{
    QStringList sources;
    // Each entry is a name inside Folder, joined into a full path.
    for (const QString& entry : Entries)
        sources << JoinPath(Folder, entry);
    RunSaveAll(FileType, sources);
}

void TForm1::RunSaveAll(int FileType, const std::optional<QStringList>& Sources)
{
    FDirDlg->SetTitle(FDirDlgTitle);
    if (!FDirDlg->Execute(this))
        return;
    int saveCount = 0;
    uint16_t confirmResult = 0;
    QSet<QString> written;
    FSkippedIcons.clear();
    // Shows the count of saved files, then whatever was left out.
    const auto report = [this, &saveCount] {
        platform::messageBoxes().show({ApplicationTitle(), FormatUIText(GetMessageText(603), {saveCount}),
                                       platform::MsgType::Information, platform::mbOK, platform::mrOk});
        ReportSkippedIcons();
    };
    try {
        platform::WaitCursor wait;
        // Without a list, one pass is made with an empty source, which SaveAll takes as the grid's
        // own file.
        for (const QString& source : Sources.value_or(QStringList {QString()})) {
            try {
                SaveAll(source, FDirDlg->Directory(), QString(), QString(), QString(), FileType, 0,
                        ExpIncludeNumbers, ExpDrawBorder, ExpGrayScale, SmallIcons, 0, saveCount,
                        confirmResult, written);
            } catch (const TSourceError& e) {
                // One listed file that gives no icons does not stop the
                // others; it is named with the rest at the end.
                if (!Sources)
                    throw;
                // A file that gives no icons is kept with its reason, which the report prints as a
                // whole file of which nothing was saved.
                FSkippedIcons.push_back({source, {}, e.message()});
            }
        }
    } catch (...) {
        // The count is told after a failure too, and the failure after it;
        // a count that cannot be told leaves the failure to be.
        try {
            // If the report itself fails, that failure is dropped so the first one is the one
            // rethrown.
            report();
        } catch (...) {}
        throw;
    }
    report();
}
