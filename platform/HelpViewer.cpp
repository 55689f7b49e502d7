/*
 * Opens compiled HTML help files in viewer windows and shows their pages in a text browser that
 * reads every page, style sheet and image straight from the archive. HtmlHelpW is the entry point:
 * it finds or opens the window for a file, shows a topic or the default page, then brings the
 * window forward, even above a modal dialog. A static list of guarded pointers holds the open
 * windows, and each window removes itself as it is destroyed. Each window builds a contents tree
 * and a keyword index from the archive's sitemap files, and the tree follows whichever page the
 * browser shows.
 */
#include "platform/HelpViewer.h"

#include "platform/ApplicationHelp.h"
#include "platform/MessageBoxes.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWindow>

namespace platform {

namespace {

// Every page URL given to the browser uses this scheme. Only URLs with it are read from the
// archive; any other URL goes to the desktop.
const QString kScheme = QStringLiteral("chm");

QList<QPointer<HelpViewer>>& viewers()
{
    // Holds the open windows in the order they were opened. QPointer lets readers skip an entry
    // whose window is already gone.
    static QList<QPointer<HelpViewer>> list;
    return list;
}

QString decodePage(const QByteArray& bytes)
{
    // When the HTML decoder yields no valid decoder for the page's bytes, the page is read as
    // UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder(bytes);
}

QString findFile(const ChmArchive& archive, const QString& named, const QString& suffix)
{
    // The file named by the system record is taken when the archive holds it. A name without a
    // leading slash gets one, since archive paths start at the root.
    if (!named.isEmpty()) {
        const QString path = named.startsWith(u'/') ? named : u'/' + named;
        if (archive.contains(path))
            return path;
    }
    // Otherwise the first file with the suffix, in any case, at the archive's top level is taken:
    // '/toc.hhc' has one slash and passes, while '/sub/toc.hhc' has two and does not.
    for (const QString& file : archive.files())
        if (file.endsWith(suffix, Qt::CaseInsensitive) && file.count(u'/') == 1)
            return file;
    return {};
}

bool sameFile(const QString& a, const QString& b)
{
    // Paths are compared after links and dots are resolved, so two spellings of one file find one
    // viewer. A path that does not exist canonicalises to empty and matches nothing.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

HelpViewer* viewerFor(const QString& file)
{
    for (const QPointer<HelpViewer>& viewer : viewers())
        if (viewer && sameFile(viewer->archive().path(), file))
            return viewer;
    return nullptr;
}

void reportUnreadable(const QString& file)
{
    const ApplicationHelp& application = applicationHelp();
    // A handler set by the application replaces the message box.
    if (application.onUnreadableFile) {
        application.onUnreadableFile(file);
        return;
    }
    messageBoxes().show({QCoreApplication::applicationName(),
                         QStringLiteral("Unable to load the file:\r\n") + file, MsgType::Error, mbOK, mrOk});
}

HelpViewer* openViewer(const QString& file)
{
    // A file that is already open reuses its window, so asking again for that file never opens a
    // second window.
    if (HelpViewer* viewer = viewerFor(file))
        return viewer;
    std::unique_ptr<ChmArchive> archive = ChmArchive::open(file);
    if (!archive) {
        // A missing file was reported when the help file was chosen.
        if (QFileInfo::exists(file))
            reportUnreadable(file);
        return nullptr;
    }
    // The viewer owns the archive from here on.
    auto* viewer = new HelpViewer(std::move(archive));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // A help window never keeps the program running once its main window
    // closed; it goes when the help binding is released at exit.
    viewer->setAttribute(Qt::WA_QuitOnClose, false);
    // Registered so that viewerFor, helpViewers and CloseAll find it.
    viewers().append(viewer);
    return viewer;
}

// A modal dialog takes every click and key from the windows it blocks.
// Help asked for while one is up belongs to the dialog, which leaves it
// free and above it, for as long as the dialog is shown; the help window
// itself is never the dialog's, so it outlives it. The window the dialog
// leaves to is brought to the front as it goes: the help, asked for last,
// goes back in front of it, as help asked for from that window stands.
void freeFromModalWindow(HelpViewer* viewer)
{
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal)
        return;
    // Forces the native window to exist, so that windowHandle() is not null for a viewer that has
    // never been shown.
    viewer->winId();
    QWindow* window = viewer->windowHandle();
    // A viewer that is itself the modal window is left as it is.
    if (!window || window == modal)
        return;
    // As a transient of the dialog, the window stays above it and takes input while the dialog
    // blocks the rest.
    window->setTransientParent(modal);
    // Runs each time the dialog's visibility changes. It does nothing when the dialog is shown, or
    // once another window has become the parent.
    QObject::connect(modal, &QWindow::visibleChanged, window, [window, modal](bool visible) {
        if (visible || window->transientParent() != modal)
            return;
        window->setTransientParent(nullptr);
        // Deferred to the event loop so the raise comes after the window the dialog leaves to has
        // come forward. A help window hidden in the meantime stays hidden.
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible())
                window->raise();
        });
    });
}

void raise(HelpViewer* viewer)
{
    freeFromModalWindow(viewer);
    // A minimised window is restored; a hidden one is shown.
    if (viewer->isMinimized())
        viewer->showNormal();
    else
        viewer->show();
    // raise and activateWindow bring the window above the others and give it focus where the
    // window manager allows.
    viewer->raise();
    viewer->activateWindow();
}

}  // namespace

// ---- the entry ------------------------------------------------------------

QWidget* HtmlHelpW(QWidget* caller, const char16_t* file, unsigned command, intptr_t data)
{
    (void)caller;  // the viewer is a window of its own, not kept above the caller
    (void)data;
    // A null file gives an empty text. Commands other than the three below do nothing and return
    // nullptr.
    const QString text = file ? QString::fromUtf16(file) : QString();
    switch (command) {
    case CloseAll: {
        // The list is copied and emptied first, because each deleted window's destructor removes
        // itself from viewers(), which would change the list under this loop.
        const QList<QPointer<HelpViewer>> open = viewers();
        viewers().clear();
        for (const QPointer<HelpViewer>& viewer : open)
            if (viewer) {
                viewer->close();
                // Deleted at once rather than left to the deferred delete of WA_DeleteOnClose, so
                // that no window outlives this call.
                delete viewer.data();
            }
        return nullptr;
    }
    case DisplayTopic: {
        const TopicAddress topic = parseTopicAddress(text);
        HelpViewer* viewer = openViewer(topic.file);
        if (!viewer)
            return nullptr;
        // A topic with no page shows the default page; otherwise the page and its anchor are
        // shown.
        if (topic.page.isEmpty())
            viewer->showContents();
        else
            viewer->showPage(topic.page, topic.anchor);
        raise(viewer);
        return viewer;
    }
    case DisplayContents: {
        HelpViewer* viewer = openViewer(parseTopicAddress(text).file);
        if (!viewer)
            return nullptr;
        viewer->showContents();
        raise(viewer);
        return viewer;
    }
    default: return nullptr;
    }
}

// The entry is handed out only when the help library binds; otherwise callers get nullptr.
HtmlHelpProc htmlHelpEntry(LibraryHandle library) { return bindChmLibrary(library) ? &HtmlHelpW : nullptr; }

QList<HelpViewer*> helpViewers()
{
    // Windows already deleted are left out, so the list holds only live viewers.
    QList<HelpViewer*> list;
    for (const QPointer<HelpViewer>& viewer : viewers())
        if (viewer)
            list << viewer.data();
    return list;
}

// ---- the page -------------------------------------------------------------

HelpBrowser::HelpBrowser(const ChmArchive& archive, QWidget* parent)
    : QTextBrowser(parent), m_archive(archive)
{
    // The browser does not follow links itself. Every click goes to followLink, which keeps
    // archive links in the browser and hands all others to the desktop.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

QUrl HelpBrowser::pageUrl(const QString& page, const QString& anchor)
{
    // Example: page 'a.htm' with anchor 'x' gives chm:/a.htm#x. A page that already starts with a
    // slash is kept as it is.
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(page.startsWith(u'/') ? page : u'/' + page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    QUrl url = name;
    // Relative names inside a page resolve against the page shown, so 'img/b.png' on chm:/t/a.htm
    // reads /t/img/b.png.
    if (url.isRelative())
        url = source().resolved(url);
    // Anything outside the archive loads as nothing, so the browser never fetches from elsewhere.
    if (url.scheme() != kScheme)
        return {};
    const std::optional<QByteArray> bytes = m_archive.read(url.path());
    if (!bytes)
        return {};
    // HTML is decoded by its charset, style sheets as UTF-8 and images into a QImage. Any other
    // resource is handed over as raw bytes.
    switch (type) {
    case QTextDocument::HtmlResource: return decodePage(*bytes);
    case QTextDocument::StyleSheetResource: return QString::fromUtf8(*bytes);
    case QTextDocument::ImageResource: return QImage::fromData(*bytes);
    default: return *bytes;
    }
}

void HelpBrowser::followLink(const QUrl& link)
{
    const QUrl url = link.isRelative() ? source().resolved(link) : link;
    // Archive links navigate inside the browser and enter its history. All other links open in the
    // desktop's handler.
    if (url.scheme() == kScheme)
        setSource(url);
    else
        QDesktopServices::openUrl(url);
}

// ---- the window -----------------------------------------------------------

HelpViewer::HelpViewer(std::unique_ptr<ChmArchive> archive, QWidget* parent)
    : QMainWindow(parent), m_archive(std::move(archive))
{
    // Without a readable system record, every field of the record stays default-constructed.
    ChmSystemInfo system;
    if (const std::optional<QByteArray> record = m_archive->read(QStringLiteral("/#SYSTEM")))
        system = parseChmSystem(*record);
    // An empty title falls back to the file's name without its last suffix, so 'guide.v2.chm'
    // gives 'guide.v2'.
    setWindowTitle(system.title.isEmpty() ? QFileInfo(m_archive->path()).completeBaseName() : system.title);

    // The contents and index sitemaps are found by the names the system record gives, else by
    // suffix at the top level. A file that is found but cannot be read parses as empty bytes.
    if (const QString file = findFile(*m_archive, system.contentsFile, QStringLiteral(".hhc"));
        !file.isEmpty())
        m_contentsEntries = parseSitemap(m_archive->read(file).value_or(QByteArray()));
    if (const QString file = findFile(*m_archive, system.indexFile, QStringLiteral(".hhk")); !file.isEmpty())
        m_indexEntries = parseSitemap(m_archive->read(file).value_or(QByteArray()));

    m_defaultPage = pageOf(system.defaultTopic);
    // The record's default topic is used only when the archive holds it. Otherwise the first
    // contents entry that names a page becomes the default; that page is not checked here, because
    // showPage reports a missing page.
    if (m_defaultPage.isEmpty() || !m_archive->contains(m_defaultPage)) {
        m_defaultPage.clear();
        for (const SitemapEntry& entry : m_contentsEntries)
            if (!entry.local.isEmpty()) {
                m_defaultPage = pageOf(entry.local);
                break;
            }
    }

    // The browser is given the archive that this window owns.
    m_browser = new HelpBrowser(*m_archive, this);
    m_tabs = new QTabWidget(this);
    m_contents = new QTreeWidget(m_tabs);
    m_contents->setHeaderHidden(true);
    m_contents->setUniformRowHeights(true);
    m_tabs->addTab(m_contents, QStringLiteral("Contents"));
    auto* indexPage = new QWidget(m_tabs);
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    m_search = new QLineEdit(indexPage);
    m_search->setPlaceholderText(QStringLiteral("Type a keyword"));
    m_search->setClearButtonEnabled(true);
    m_index = new QListWidget(indexPage);
    indexLayout->addWidget(m_search);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(indexPage, QStringLiteral("Index"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Only the page side grows when the window widens. The two sizes split the initial 800-pixel
    // width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, 530});
    setCentralWidget(splitter);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    // Nothing would bring a hidden bar back.
    bar->toggleViewAction()->setVisible(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = bar->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("Back"));
    QAction* forward = bar->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("Forward"));
    QAction* home = bar->addAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("Contents"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    // Back and Forward start disabled; the browser's history signals enable them once there is a
    // page to go to.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, &HelpViewer::showContents);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // Every page change, whether by link, history or tree, updates the selected contents item.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpViewer::followCurrentPage);

    // Built after the widgets exist, since both methods fill and wire them.
    buildContents();
    buildIndex();

    // Its size is not kept: the program's settings have no place for it,
    // and a file of the viewer's own would outlive them.
    resize(800, 560);
}

// Removes this window from the open viewers, so viewerFor never returns a window that is being
// destroyed.
HelpViewer::~HelpViewer() { viewers().removeAll(QPointer<HelpViewer>(this)); }

QString HelpViewer::pageOf(const QString& local)
{
    if (local.isEmpty())
        return {};
    // A local name may be a full address into this file.
    const TopicAddress address = parseTopicAddress(local);
    // Only a name containing '::' is treated as a full address. Either way the anchor is then cut:
    // a plain 'a.htm#x' gives '/a.htm', and '#x' alone gives an empty result.
    QString page = local.contains(QLatin1String("::")) ? address.page : local;
    const qsizetype hash = page.indexOf(u'#');
    if (hash >= 0)
        page.truncate(hash);
    if (page.isEmpty())
        return {};
    return page.startsWith(u'/') ? page : u'/' + page;
}

void HelpViewer::buildContents()
{
    // Entries arrive in document order with their depth. Cutting the stack to the entry's level
    // makes the last item one level up its parent. Example with levels 0, 1, 1, 0: A goes at the
    // top, B and C go under A, and D goes at the top again. A jump from level 0 to 3 keeps the one
    // item on the stack, so the entry lands under it.
    std::vector<QTreeWidgetItem*> parents;  // the last item at each level
    for (const SitemapEntry& entry : m_contentsEntries) {
        const size_t level = static_cast<size_t>(entry.level);
        parents.resize(std::min(parents.size(), level));
        QTreeWidgetItem* item
            = parents.empty() ? new QTreeWidgetItem(m_contents) : new QTreeWidgetItem(parents.back());
        item->setText(0, entry.name);
        // The entry's local name is stored on the item for clicks and for followCurrentPage.
        item->setData(0, Qt::UserRole, entry.local);
        parents.push_back(item);
    }
    m_contents->expandAll();
    connect(m_contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showLocal(item->data(0, Qt::UserRole).toString()); });
}

void HelpViewer::showLocal(const QString& local)
{
    // The anchor is whatever follows the first '#'; pageOf strips it from the page.
    const qsizetype hash = local.indexOf(u'#');
    const QString page = pageOf(local);
    if (!page.isEmpty())
        showPage(page, hash >= 0 ? local.mid(hash + 1) : QString());
}

void HelpViewer::buildIndex()
{
    for (const SitemapEntry& entry : m_indexEntries) {
        // Keywords are indented four spaces per level. The bare name goes into a second role so
        // that searching ignores the indent.
        auto* item = new QListWidgetItem(QString(entry.level * 4, u' ') + entry.name, m_index);
        item->setData(Qt::UserRole, entry.local);
        item->setData(Qt::UserRole + 1, entry.name);
    }
    connect(m_search, &QLineEdit::textChanged, this, &HelpViewer::searchIndex);
    auto open = [this](QListWidgetItem* item) {
        if (item)
            showLocal(item->data(Qt::UserRole).toString());
    };
    // Both activation and a single click open the keyword. Return in the search box opens the item
    // the search selected, or nothing when no item is current.
    connect(m_index, &QListWidget::itemActivated, this, open);
    connect(m_index, &QListWidget::itemClicked, this, open);
    connect(m_search, &QLineEdit::returnPressed, this, [this, open] { open(m_index->currentItem()); });
}

void HelpViewer::searchIndex(const QString& text)
{
    // The first keyword that begins with the text, as an index is searched.
    const QString wanted = text.trimmed();
    // An empty or blank text matches the first keyword. When nothing matches, the selection stays
    // where it was.
    for (int i = 0; i < m_index->count(); ++i) {
        QListWidgetItem* item = m_index->item(i);
        if (item->data(Qt::UserRole + 1).toString().startsWith(wanted, Qt::CaseInsensitive)) {
            m_index->setCurrentItem(item);
            m_index->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void HelpViewer::showPage(const QString& page, const QString& anchor)
{
    const QUrl url = HelpBrowser::pageUrl(page, anchor);
    // Only pages the archive holds are loaded. For any other page a short note names it, escaped
    // so the name cannot be read as markup.
    if (m_archive->contains(url.path())) {
        m_browser->setSource(url);
        return;
    }
    m_browser->setHtml(
        QStringLiteral("<p>The page <b>%1</b> is not in this help file.</p>").arg(page.toHtmlEscaped()));
}

void HelpViewer::showContents()
{
    // Always switches to the Contents tab; with no default page, that is all this method does.
    m_tabs->setCurrentIndex(0);
    if (!m_defaultPage.isEmpty())
        showPage(m_defaultPage);
}

// The archive path of the page shown; it is empty before any page has been set.
QString HelpViewer::currentPage() const { return m_browser->source().path(); }

void HelpViewer::followCurrentPage(const QUrl& url)
{
    // The contents tree marks the topic shown, however it was reached: the
    // item of the page and its anchor, else the first item of the page.
    const QString page = url.path();
    const QString anchor = url.fragment();
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        const QString local = (*it)->data(0, Qt::UserRole).toString();
        // Pages are compared without case and without anchors.
        if (pageOf(local).compare(page, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype hash = local.indexOf(u'#');
        const QString itemAnchor = hash >= 0 ? local.mid(hash + 1) : QString();
        if (itemAnchor == anchor) {
            found = *it;
            break;
        }
        // The first item of the page is kept as a fallback while the search goes on for an item
        // whose anchor matches exactly.
        if (!found)
            found = *it;
    }
    if (found) {
        // The tree's signals are held back while the selection moves, so its handlers see no
        // change made here.
        const QSignalBlocker block(m_contents);
        m_contents->setCurrentItem(found);
    }
}

}  // namespace platform
