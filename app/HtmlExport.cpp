/*
 * Writes the HTML page of a save-all run and the pictures it links to, all held in one file set
 * until finish commits them together. The run calls addPicture for each picture and then addCell
 * for its cell; the first addCell creates the page and writes its head, with the first row left
 * open. Each later cell closes its row after every m_columnCount written cells. Any failure goes
 * through fail, which discards the whole set and sets m_failed, so every later addPicture or
 * addCell throws at once.
 */
#include "app/HtmlExport.h"

#include "app/myutils.h"
#include "kxCommon/kxFileUtils.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

const char kCrLf[] = "\r\n";

QString trimTrailingSlashes(QString path)
{
    // A lone "/" is kept so the root stays the root; "a/b//" becomes "a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastComponent(const QString& path)
{
    const QString p = trimTrailingSlashes(path);
    // With no slash, lastIndexOf gives -1 and mid(0) returns the whole name; "out/Page_files/"
    // gives "Page_files".
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// One path segment of a link: everything but the unreserved characters is
// percent-encoded from UTF-8, so no name can end the segment or the link.
QString pathSegment(const QString& name) { return QString::fromLatin1(QUrl::toPercentEncoding(name)); }

}  // namespace

QString HtmlEscape(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default:
            // C0 controls other than tab, LF and CR, plus DEL and the C1 range 0x7F–0x9F, are
            // replaced.
            if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F))
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

HtmlExport::HtmlExport(const QString& SrcFileName, const QString& DestDir, const QString& DestExt,
                       int ColumnCount, bool IncludeNumbers, bool DrawBorders)
    : m_srcFileName(SrcFileName),
      m_destDir(trimTrailingSlashes(DestDir)),
      m_picturesFolder(lastComponent(DestDir)),
      m_pageFileName(PageFileName(DestDir, DestExt)),
      m_columnCount(std::max(ColumnCount, 1)),
      m_includeNumbers(IncludeNumbers),
      m_drawBorders(DrawBorders)
{}

HtmlExport::~HtmlExport() = default;

namespace {

const QLatin1String kFolderSuffix("_files");

}  // namespace

QString HtmlExport::PageFileName(const QString& DestDir, const QString& DestExt)
{
    QString base = trimTrailingSlashes(DestDir);
    // Case-insensitive: "out/Page_FILES/" with an empty DestExt gives "out/Page.htm".
    if (base.endsWith(kFolderSuffix, Qt::CaseInsensitive))
        base.chop(kFolderSuffix.size());
    return base + (DestExt.isEmpty() ? QStringLiteral(".htm") : DestExt);
}

QString HtmlExport::PicturesFolder(const QString& PageFileName)
{
    const QString ext = ExtractFileExt(PageFileName);
    // "a/Page.HTML" keeps "a/Page" and adds the suffix in the case of ".HTML".
    return PageFileName.chopped(ext.size()) + FollowCase(kFolderSuffix, ext);
}

void HtmlExport::write(const QByteArray& bytes)
{
    QString reason;
    if (!platform::writeAll(*m_file, bytes, &reason))
        fail(QStringLiteral("Cannot write file \"%1\". %2").arg(m_pageFileName, reason));
}

void HtmlExport::fail(const QString& message)
{
    // The set is discarded before the throw, and m_file is cleared because it belonged to that
    // set.
    m_files.discard();
    m_file = nullptr;
    m_failed = true;
    throw platform::InOutError(message);
}

void HtmlExport::addPicture(const QString& PictureFileName, QByteArrayView Bytes)
{
    if (m_failed)
        throw platform::InOutError(QStringLiteral("Cannot write file \"%1\".").arg(m_pageFileName));
    QString reason;
    if (!m_folderMade) {
        // The folder is claimed only on the first picture, and only a success marks it made.
        if (!m_files.ownFolder(m_destDir, &reason))
            fail(platform::createFolderFailureText(m_destDir, reason));
        m_folderMade = true;
    }
    switch (m_files.add(PictureFileName, Bytes, &reason)) {
    case platform::WriteResult::Written: return;
    case platform::WriteResult::NotCreated:
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(PictureFileName, reason));
    // fail never returns, so NotCreated cannot fall through; only WriteFailed reaches the message
    // below.
    case platform::WriteResult::WriteFailed: break;
    }
    fail(QStringLiteral("Error writing file \"%1\". %2").arg(PictureFileName, reason));
}

void HtmlExport::writeHead()
{
    // Set before the page is created, so a failed creation still counts as begun and is never
    // retried.
    m_begun = true;
    QString reason;
    m_file = m_files.create(m_pageFileName, &reason);
    if (!m_file)
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(m_pageFileName, reason));
    // UTF-8 byte order mark ahead of the doctype.
    write(QByteArrayLiteral("\xEF\xBB\xBF"));
    write(QByteArrayLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                            "<html>\r\n<head>\r\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
                            "<title>Pictoria "));
    write(HtmlEscape(m_srcFileName).toUtf8());
    write(QByteArrayLiteral("</title>\r\n"));
    write(QByteArrayLiteral("<style>\r\n"));
    if (m_drawBorders)
        write(QByteArrayLiteral("table, th, td {border: 1px solid black;}\r\n"));
    write(QByteArrayLiteral("td {text-align: center;}\r\n"));
    write(QByteArrayLiteral("</style>\r\n</head>\r\n"));
    write(QByteArrayLiteral("<body>\r\n"));
    write(QByteArrayLiteral("<table"));
    write(QByteArrayLiteral(">\r\n<tr>\r\n"));
    m_rowOpen = true;
}

void HtmlExport::addCell(int Index, const QString& PictureFileName, int Width, int Height)
{
    if (m_failed)
        throw platform::InOutError(QStringLiteral("Cannot write file \"%1\".").arg(m_pageFileName));
    if (!m_begun)
        writeHead();
    else if (!m_file)
        throw platform::InOutError(QStringLiteral("Cannot write file \"%1\".").arg(m_pageFileName));
    // Rows are counted in written cells, so a skipped icon leaves no gap.
    if (!m_rowOpen) {
        write(QByteArrayLiteral("<tr>\r\n"));
        m_rowOpen = true;
    }
    // Widened so Index 2147483647 shows as 2147483648 rather than overflowing.
    const QString number = QString::number(qint64 {Index} + 1);
    const QString link
        = pathSegment(m_picturesFolder) + QLatin1Char('/') + pathSegment(lastComponent(PictureFileName));
    QString cell = QStringLiteral("<td><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"%4\">")
                       .arg(HtmlEscape(link), QString::number(Width), QString::number(Height), number);
    if (m_includeNumbers)
        cell += QLatin1String("<br>") + number;
    cell += QLatin1String("</td>") + QLatin1String(kCrLf);
    write(cell.toUtf8());
    ++m_cellCount;
    // With 3 columns, the 3rd, 6th and 9th cells close their rows.
    if (m_cellCount % m_columnCount == 0) {
        write(QByteArrayLiteral("</tr>\r\n"));
        m_rowOpen = false;
    }
}

void HtmlExport::finish()
{
    // No page when no cell was written, and none after a failure or an earlier finish.
    if (!m_file)
        return;
    if (m_rowOpen) {
        // An open row means cellCount is not a multiple of columnCount. For example, with 3
        // columns and 7 cells, 7 % 3 = 1 leaves 2 filler cells.
        const int empty = m_columnCount - m_cellCount % m_columnCount;
        QByteArray fill;
        // 15 bytes per "<td>&nbsp;</td>" and 7 for "</tr>\r\n".
        fill.reserve(qsizetype {empty} * 15 + 7);
        for (int k = 0; k < empty; ++k)
            fill += "<td>&nbsp;</td>";
        fill += "</tr>\r\n";
        write(fill);
        m_rowOpen = false;
    }
    write(QByteArrayLiteral("</table>\r\n"));
    write(QByteArrayLiteral("</body>\r\n</html>"));
    // Cleared before the commit so that a second finish returns at once.
    m_file = nullptr;
    QString failed, reason;
    if (!m_files.commit(&failed, &reason)) {
        m_failed = true;
        // A failed path equal to the pictures folder's absolute clean path is reported as a folder
        // that could not be made.
        const bool folder = failed == QDir::cleanPath(QFileInfo(m_destDir).absoluteFilePath());
        throw platform::InOutError(folder
                                       ? platform::createFolderFailureText(failed, reason)
                                       : QStringLiteral("Cannot write file \"%1\". %2").arg(failed, reason));
    }
}
