/*
 * Shows the icons of one file in a vertically scrolling grid of equal cells, with one selected
 * cell. TKXImageBox loads the icons through the platform layer into FIcons, leaves all geometry to
 * FLayout, paints, hit-tests and prints the cells, and calls its owner back for scrolling, focus
 * state and the OnSelectItem and OnCustomPaint events. TKXScrollBox keeps the grid as wide as its
 * viewport through FitImageBox and turns keys and wheel notches into virtual-key codes for the
 * layout's NavigateKey. It also hands dropped local files to its handler, and it deletes the grid
 * in its own destructor.
 */
#include "kxCommon/KXImageBox.h"

#include "kxCommon/kxGraphicUtils.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Printer.h"
#include "platform/ShellIcons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

using namespace KXImageBoxLayout;

namespace {

// Spacing handed to the layout at construction, together with the large icon size, before any
// SetOffset.
constexpr int kDefaultOffset = 6;
// One notch of a mouse wheel.
constexpr int kWheelNotch = 120;

// The virtual-key code of the keys the grid acts on; 0 for every other key.
std::uint16_t VirtualKey(int key)
{
    // Keys outside this set give 0, which event() reads as not the grid's, so those events fall
    // through to QScrollArea.
    switch (key) {
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
    }
}

// Whole local paths in drop order; other URLs are no files to open.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    // With no mime data the list is empty, so AcceptDrag and DropFiles refuse the drag.
    if (!data)
        return files;
    for (const QUrl& url : data->urls()) {
        // Remote URLs are skipped; a drop carrying only such URLs yields an empty list and is
        // refused.
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKXImageBox

TKXImageBox::TKXImageBox(TKXScrollBox* AOwner)
    : QWidget(AOwner ? AOwner->viewport() : nullptr),
      FOwner(AOwner),
      FLayout(GetLargeIconWidth(), GetLargeIconHeight(), kDefaultOffset)
{
    setBackgroundRole(QPalette::Base);
    // paintEvent fills its whole area itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll box holds the focus; the grid asks it through OwnerHasFocus when drawing the
    // focus rectangle.
    setFocusPolicy(Qt::NoFocus);
    move(0, 0);
    // Sized from the layout before any icons are loaded.
    resize(FLayout.Width(), FLayout.Height());
}

TKXImageBox::~TKXImageBox() = default;

int TKXImageBox::GetLargeIconWidth() { return platform::kLargeIconSize; }
int TKXImageBox::GetLargeIconHeight() { return platform::kLargeIconSize; }
int TKXImageBox::GetSmallIconWidth() { return platform::kSmallIconSize; }
int TKXImageBox::GetSmallIconHeight() { return platform::kSmallIconSize; }

const platform::Icon& TKXImageBox::GetIcon(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw platform::ListIndexError(Index);
    return FIcons[static_cast<size_t>(Index)];
}

void TKXImageBox::ApplySizing()
{
    // isBoth takes the large branch.
    if (FIconSizing == isSmall)
        FLayout.SetItemSize(GetSmallIconWidth(), GetSmallIconHeight());
    else
        FLayout.SetItemSize(GetLargeIconWidth(), GetLargeIconHeight());
}

void TKXImageBox::UpdateLayout()
{
    FLayout.UpdateLayout(width(), Count());
    // The width stays as the owner set it; the height is capped at QWIDGETSIZE_MAX, the largest
    // size Qt accepts for a widget.
    resize(width(), std::min(FLayout.Height(), QWIDGETSIZE_MAX));
}

QRect TKXImageBox::CellQRect(int Index) const
{
    const TCellRect r = FLayout.CellRect(Index);
    // Edge coordinates become origin plus size: left 6 and right 44 give a width of 38.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TKXImageBox::DrawCell(int Index) { update(CellQRect(Index)); }

bool TKXImageBox::OwnerHasFocus() const { return FOwner && FOwner->hasFocus(); }

void TKXImageBox::SetItemWidth(int Value)
{
    // The layout reports whether the value changed, and only then is the grid laid out again and
    // repainted.
    if (FLayout.SetItemWidth(Value)) {
        UpdateLayout();
        update();
    }
}

void TKXImageBox::SetItemHeight(int Value)
{
    if (FLayout.SetItemHeight(Value)) {
        UpdateLayout();
        update();
    }
}

void TKXImageBox::SetOffset(int Value)
{
    if (FLayout.SetOffset(Value)) {
        UpdateLayout();
        update();
    }
}

void TKXImageBox::SetIconSizing(TIconSizing Value)
{
    if (Value == FIconSizing)
        return;
    FIconSizing = Value;
    ApplySizing();
    const QFileInfo info(FFileName);
    // Icons are extracted at the pixel size, so a reload is needed only when the name is an
    // existing file; otherwise only the cell size changes.
    if (!FFileName.isEmpty() && info.exists() && !info.isDir()) {
        Refresh();
    } else {
        UpdateLayout();
        update();
    }
}

void TKXImageBox::SetFileName(const QString& Value)
{
    if (Value == FFileName)
        return;
    FFileName = Value;
    Refresh();
}

void TKXImageBox::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    // Text is painted only while fewer than three icons show, so otherwise a repaint would change
    // nothing.
    if (Count() < 3)
        update();
}

void TKXImageBox::SetUnableToLoadOrFindIconsMsg(const QString& Value)
{
    if (Value == FUnableToLoadOrFindIconsMsg)
        return;
    FUnableToLoadOrFindIconsMsg = Value;
    // The message is painted only on an empty grid.
    if (Count() == 0)
        update();
}

void TKXImageBox::Refresh()
{
    FIcons.clear();
    ApplySizing();
    const int size = FIconSizing == isSmall ? GetSmallIconWidth() : GetLargeIconWidth();
    FAssociated = false;
    // A load that fails (memory refused, a read error) leaves an empty grid
    // laid out, and the failure to the caller.
    std::exception_ptr failure;
    try {
        LoadIcons(size);
    } catch (...) {
        FIcons.clear();
        FAssociated = false;
        failure = std::current_exception();
    }
    // Set directly rather than through SetItemIndex, so no selection event fires.
    FItemIndex = -1;
    if (FOwner) {
        // True allows for the scroll bar that a taller grid is about to need.
        FOwner->FitImageBox(true);
        // A new load shows its first row, where the owner selects.
        FOwner->verticalScrollBar()->setValue(0);
    } else {
        UpdateLayout();
    }
    update();
    if (failure)
        std::rethrow_exception(failure);
}

void TKXImageBox::LoadIcons(int Size)
{
    if (FFileName.isEmpty())
        return;
    // A module or .ico file with no icon of its own shows its file type's
    // icon; anything else is extracted, and may yield none.
    const platform::IconSource probe = platform::probeIconSource(FFileName);
    // FAssociated is set even when the associated icon is null, in which case the grid stays
    // empty.
    if (probe.isIconSource() && probe.count == 0) {
        platform::Icon icon = platform::associatedIcon(FFileName, Size);
        if (!icon.isNull())
            FIcons.push_back(std::move(icon));
        FAssociated = true;
    } else {
        // Undecodable groups stay as null icons so that every position is
        // the file's icon index.
        FIcons = platform::extractIcons(FFileName, Size);
    }
}

void TKXImageBox::SetItemIndex(int Value)
{
    if (Value == FItemIndex)
        return;
    // Without an owner the view keeps its default values and only the index is decided.
    TScrollView view;
    QScrollBar* bar = FOwner ? FOwner->verticalScrollBar() : nullptr;
    if (bar) {
        view.position = bar->value();
        view.pageHeight = FOwner->viewport()->height();
        view.increment = bar->singleStep();
        view.range = height();
    }
    const TSelectionScroll move = SelectionScroll(FLayout, FItemIndex, Value, view);
    // None means the clamped value equals the current index.
    if (move.move == TSelectionMove::None)
        return;
    const int old = FItemIndex;
    FItemIndex = move.newIndex;
    // Only a move to a row below or above the visible page moves the bar; other moves leave the
    // view where it is.
    if (bar && (move.move == TSelectionMove::Below || move.move == TSelectionMove::Above))
        bar->setValue(move.position);
    // An old index at or beyond the current count has no cell to redraw.
    if (old < Count())
        DrawCell(old);
    DrawCell(FItemIndex);
    // Fires after both cells are scheduled, with the clamped index.
    if (FOwner && FOwner->OnSelectItem)
        FOwner->OnSelectItem(FOwner, FItemIndex);
}

void TKXImageBox::DrawAll(platform::Canvas& C) { DrawIcons(C, nullptr); }

void TKXImageBox::DrawIcons(platform::Canvas& C, const QRect* Area)
{
    const int w = ItemWidth();
    const int h = ItemHeight();
    for (int i = 0; i < Count(); ++i) {
        const TCellPoint p = FLayout.IconPosition(i);
        // With no Area every icon is drawn; otherwise only cells meeting it, each at the full item
        // width and height.
        if (Area && !Area->intersects(QRect(p.x, p.y, w, h)))
            continue;
        FIcons[static_cast<size_t>(i)].draw(C.painter(), p.x, p.y, w, h);
    }
}

void TKXImageBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    platform::Canvas canvas(painter);
    canvas.font() = font();
    canvas.brush().color = palette().color(backgroundRole());
    canvas.fillRect({0, 0, width(), height()});

    QString message;
    // The load-failure message takes precedence, and only when a file was named and gave no icons;
    // with no file name an empty grid shows Text instead.
    if (Count() == 0 && !FUnableToLoadOrFindIconsMsg.isEmpty() && !FFileName.isEmpty())
        message = FUnableToLoadOrFindIconsMsg;
    else if (Count() < 3 && !FText.isEmpty())
        message = FText;
    if (!message.isEmpty()) {
        // Font and colour are restored afterwards, so the cells and the OnCustomPaint handler see
        // the canvas as it was.
        const QFont font = canvas.font();
        const QColor color = canvas.fontColor();
        canvas.font().setBold(true);
        canvas.fontColor() = QColor(192, 192, 192);
        // Centred: a 400-pixel-wide grid and a 100-pixel-wide text give x = 150.
        canvas.textOut(width() / 2 - canvas.textWidth(message) / 2,
                       height() / 2 - canvas.textHeight(message) / 2, message);
        canvas.font() = font;
        canvas.fontColor() = color;
    }

    if (Count() > 0) {
        const TCellRect cell = FLayout.CellRect(FItemIndex);
        const platform::Rect selection {cell.left, cell.top, cell.right, cell.bottom};
        // The highlight is filled before the icons so they draw over it.
        if (FItemIndex >= 0) {
            const QColor brush = canvas.brush().color;
            canvas.brush().color = palette().color(QPalette::Highlight);
            canvas.fillRect(selection);
            canvas.brush().color = brush;
        }
        // All icons, as DrawAll would; those outside the exposed area would
        // be clipped anyway, and a large file scrolls without drawing them.
        const QRect exposed = event->rect();
        DrawIcons(canvas, &exposed);
        if (OwnerHasFocus())
            canvas.drawFocusRect(selection);
    }

    // Called last, so the handler draws over the background, the message and the cells.
    if (FOwner && FOwner->OnCustomPaint)
        FOwner->OnCustomPaint(this, canvas);
}

void TKXImageBox::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    if (FOwner)
        FOwner->setFocus(Qt::MouseFocusReason);
    // The hit may lie past the last icon; ClampIndex bounds it before it becomes the selection.
    const int hit = FLayout.HitTest(X, Y);
    if (hit != FItemIndex) {
        const int old = FItemIndex;
        SetItemIndex(FLayout.ClampIndex(hit));
        DrawCell(old);
        if (hit < Count())
            DrawCell(hit);
    }
    // The owner's share comes after the selection has moved, so its handler sees the new index.
    if (FOwner)
        FOwner->MouseDown(Button, Shift, X, Y);
}

void TKXImageBox::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
    if (FOwner)
        FOwner->DblClick();
}

void TKXImageBox::mousePressEvent(QMouseEvent* event)
{
    // The grid's own coordinates, which are what HitTest takes.
    const QPoint at = event->position().toPoint();
    event->accept();
    MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TKXImageBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press as well.
    mousePressEvent(event);
    DblClick();
}

void TKXImageBox::Print(bool All, int Scale, platform::Printer& Printer)
{
    // A single icon needs a selection; the whole grid needs at least one icon.
    if (Count() == 0 || (!All && FItemIndex < 0))
        return;
    // Kept in 64 bits, so columns times width cannot wrap before CheckGridPictureSize sees the
    // size.
    const int64_t width = All ? int64_t {ColWidth()} * ColCount() + 2 : ItemWidth();
    const int64_t pictureHeight = All ? height() : ItemHeight();
    CheckGridPictureSize(Count(), width, pictureHeight, QStringLiteral("printed"));
    platform::Bitmap bitmap(static_cast<int>(width), static_cast<int>(pictureHeight),
                            platform::PixelFormat::Device);
    // DrawAll paints no background, so the page behind the icons is white.
    bitmap.image().fill(Qt::white);
    {
        // The painter ends with this block, before the bitmap is printed.
        platform::BitmapPainter painter(bitmap);
        platform::Canvas canvas(painter);
        if (All)
            DrawAll(canvas);
        else
            FIcons[static_cast<size_t>(FItemIndex)].draw(painter, 0, 0, ItemWidth(), ItemHeight());
    }
    Printer.beginDoc();
    // endDoc is reached only on success; a failure aborts the device and ends the canvas before
    // rethrowing.
    try {
        PrintBitmap(bitmap, Scale, Printer);
    } catch (...) {
        // Leave the printer ready for the next document.
        Printer.device().abort();
        if (Printer.printing())
            Printer.canvas().end();
        throw;
    }
    Printer.endDoc();
}

// ---------------------------------------------------------------------------
// TKXScrollBox

TKXScrollBox::TKXScrollBox(QWidget* AOwner) : QScrollArea(AOwner)
{
    FImageBox = new TKXImageBox(this);
    // The grid is sized by FitImageBox, not by the scroll area.
    setWidgetResizable(false);
    setWidget(FImageBox);
    // The grid is always the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The space below the last row looks like the grid.
    viewport()->setBackgroundRole(QPalette::Base);
    // One step is one row as laid out at construction; later changes to the item size leave it
    // unchanged.
    verticalScrollBar()->setSingleStep(FImageBox->RowHeight());
    // The wheel over the bar moves the selection too, never the view.
    verticalScrollBar()->installEventFilter(this);
}

TKXScrollBox::~TKXScrollBox()
{
    // takeWidget hands the grid back, so it is deleted while its owner pointer is still valid; the
    // null pointer then makes FitImageBox and the handlers return early.
    delete takeWidget();
    FImageBox = nullptr;
}

void TKXScrollBox::SetOnDropFiles(TDropFilesEvent Value)
{
    FOnDropFiles = std::move(Value);
    // The box itself takes what is dropped on its scroll bar.
    viewport()->setAcceptDrops(static_cast<bool>(FOnDropFiles));
    // Both are set so that drops over the viewport and over the frame or bar are taken alike.
    setAcceptDrops(static_cast<bool>(FOnDropFiles));
}

bool TKXScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Consumed, so the bar itself never scrolls.
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void TKXScrollBox::FitImageBox(bool AllowForScrollBar)
{
    if (!FImageBox)
        return;
    int width = viewport()->width();
    FImageBox->resize(width, FImageBox->height());
    FImageBox->UpdateLayout();
    // The bar shows only after this; the grid takes its width now, so that
    // it is not laid out twice.
    if (AllowForScrollBar && viewport()->height() < FImageBox->height()
        && !verticalScrollBar()->isVisible()) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        FImageBox->resize(std::max(width, 0), FImageBox->height());
        FImageBox->UpdateLayout();
    }
}

void TKXScrollBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // By the time of a resize the bar has shown or hidden, so the viewport width is already the
    // final width.
    FitImageBox(false);
    viewport()->update();
}

void TKXScrollBox::NavigateKey(std::uint16_t& Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    if (!FImageBox || FImageBox->Count() == 0)
        return;
    // Whole rows only: a 200-pixel viewport with 44-pixel rows gives 4.
    const int rowsPerPage = viewport()->height() / FImageBox->RowHeight();
    // The layout may clear Key to 0; event() takes that as handled.
    const int next = KXImageBoxLayout::NavigateKey(Key, FImageBox->ItemIndex(), FImageBox->Count(),
                                                   FImageBox->ColCount(), rowsPerPage);
    FImageBox->SetItemIndex(next);
}

bool TKXScrollBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The grid's keys are the grid's, not a shortcut's.
        const std::uint16_t key = VirtualKey(static_cast<QKeyEvent*>(event)->key());
        // Accepting here keeps a shortcut from taking the key, so the key press reaches this box:
        // arrows always, the paging keys only while icons show.
        if (key != 0 && (IsArrowKey(key) || (FImageBox && FImageBox->Count() > 0))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const std::uint16_t used = VirtualKey(keyEvent->key());
        if (used == 0)
            break;
        std::uint16_t key = used;
        NavigateKey(key, keyEvent->modifiers());
        // Arrows never move the focus nor reach the parent, even on an
        // empty grid.
        if (key == 0 || IsArrowKey(used)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        // Arrow releases are swallowed as their presses are.
        if (IsArrowKey(VirtualKey(static_cast<QKeyEvent*>(event)->key()))) {
            event->accept();
            return true;
        }
        break;
    // Those that reach the box itself rather than its viewport: over the
    // frame and the scroll bar. The scroll area would let them go.
    case QEvent::Wheel: wheelEvent(static_cast<QWheelEvent*>(event)); return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: AcceptDrag(static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Mapped into the viewport, so the handler gets viewport coordinates wherever the drop
        // lands.
        DropFiles(drop, viewport()->mapFrom(this, drop->position().toPoint()));
        return true;
    }
    default: break;
    }
    return QScrollArea::event(event);
}

void TKXScrollBox::wheelEvent(QWheelEvent* event)
{
    // The wheel moves the selection, never the view.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // A reversal of direction drops the leftover, so it does not cancel part of the first notch
    // the other way.
    if (FWheelDelta != 0 && (delta > 0) != (FWheelDelta > 0))
        FWheelDelta = 0;
    const long long total = static_cast<long long>(FWheelDelta) + delta;
    // Division and remainder both truncate toward zero: 60 held plus 90 is 150, one row with 30
    // left; -150 gives -1 row with -30 left.
    long long rows = total / kWheelNotch;
    FWheelDelta = static_cast<int>(total % kWheelNotch);
    // More rows than the grid has move no further.
    const long long most = FImageBox ? std::max(FImageBox->RowCount(), 1) : 1;
    rows = std::clamp(rows, -most, most);
    for (long long i = 0; i < std::abs(rows); ++i) {
        // A positive delta, the wheel turned away from the user, moves the selection up.
        std::uint16_t key = rows > 0 ? VK_UP : VK_DOWN;
        NavigateKey(key, Qt::NoModifier);
    }
}

void TKXScrollBox::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    // Repaints the selected cell, whose focus rectangle depends on this box's focus.
    if (FImageBox && FImageBox->Count() > 0)
        FImageBox->DrawCell(FImageBox->ItemIndex());
}

void TKXScrollBox::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TKXScrollBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Takes the focus, so that keys and the focus rectangle follow a press on the empty viewport
    // area too.
    setFocus(Qt::MouseFocusReason);
    // Presses reach us through the viewport, in its coordinates.
    const QPoint at = event->position().toPoint();
    MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TKXScrollBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
    DblClick();
}

void TKXScrollBox::focusInEvent(QFocusEvent* event)
{
    QScrollArea::focusInEvent(event);
    // The focus rectangle on the selected cell is drawn only while this box has the focus, so the
    // cell is repainted on each change.
    if (FImageBox)
        FImageBox->DrawCell(FImageBox->ItemIndex());
}

void TKXScrollBox::focusOutEvent(QFocusEvent* event)
{
    QScrollArea::focusOutEvent(event);
    if (FImageBox)
        FImageBox->DrawCell(FImageBox->ItemIndex());
}

void TKXScrollBox::AcceptDrag(QDragMoveEvent* event)
{
    // Refused without a handler or without at least one local file, so the cursor shows the drop
    // will not be taken.
    if (FOnDropFiles && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TKXScrollBox::DropFiles(QDropEvent* event, QPoint At)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (!FOnDropFiles || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // A copy: the handler may replace itself.
    const TDropFilesEvent handler = FOnDropFiles;
    handler(this, At.x(), At.y(), files);
}

void TKXScrollBox::dragEnterEvent(QDragEnterEvent* event) { AcceptDrag(event); }

void TKXScrollBox::dragMoveEvent(QDragMoveEvent* event) { AcceptDrag(event); }

// Drops on the viewport arrive in its coordinates.
void TKXScrollBox::dropEvent(QDropEvent* event) { DropFiles(event, event->position().toPoint()); }
