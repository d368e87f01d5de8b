#include "core/TallricForm.h"

#include "foundation/logging.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

TTallricForm::TTallricForm(QWidget *owner)
    : QWidget(owner)
{
    setAttribute(Qt::WA_StyledBackground);
    if (owner) {
        // A page fills its owner; the panel's layout keeps it so.
        setGeometry(0, 0, owner->width(), owner->height());
        hide();
    }
}

TTallricForm::~TTallricForm() = default;

bool TTallricForm::OnResizePage(int, int)
{
    return true;
}

void TTallricForm::PageResized(int width, int height)
{
    if (!OnResizePage(width, height))
        setGeometry(0, 0, width, height);
}

bool TTallricForm::DoCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return GetAddEnable();
    case CMD_CHANGE: return GetChangeEnable();
    case CMD_ERASE: return GetEraseEnable();
    case CMD_FIRST: return CanNavigate(NAVIGATE_TYPE_FIRST);
    case CMD_PRIOR: return CanNavigate(NAVIGATE_TYPE_PREV);
    case CMD_NEXT: return CanNavigate(NAVIGATE_TYPE_NEXT);
    case CMD_LAST: return CanNavigate(NAVIGATE_TYPE_LAST);
    case CMD_SEEK: return GetSeekEnable();
    case CMD_PREVIEW: return GetPreviewEnable();
    case CMD_PRINT: return GetPrintEnable();
    case CMD_QUIT: return GetQuitEnable();
    default: return true;
    }
}

bool TTallricForm::CanNavigate(int) const
{
    return false;
}

void TTallricForm::Navigate(int) {}

void TTallricForm::OnCardEnter(const QString &)
{
    QApplication::beep();
}

void TTallricForm::OnBarcode(const QString &, double) {}

bool TTallricForm::PrintBatchReport(int reportID, int, int)
{
    Logger()->LogError(QStringLiteral("Report %1 was not printed: the page %2 prints no reports").arg(reportID).arg(objectName()));
    return false;
}

QString TTallricForm::CommandName(int command) const
{
    static const char *const names[] = {"", "Add", "Change", "Erase", "First", "Previous", "Next", "Last",
                                        "Seek", "Preview", "Print", "Exit"};
    return command >= CMD_ADD && command <= CMD_QUIT ? QString::fromLatin1(names[command]) : QString();
}

void TTallricForm::ExecuteCommand(int command)
{
    switch (command) {
    case CMD_ADD: Add(); break;
    case CMD_CHANGE: Change(); break;
    case CMD_ERASE: Delete(); break;
    case CMD_FIRST: Navigate(NAVIGATE_TYPE_FIRST); break;
    case CMD_PRIOR: Navigate(NAVIGATE_TYPE_PREV); break;
    case CMD_NEXT: Navigate(NAVIGATE_TYPE_NEXT); break;
    case CMD_LAST: Navigate(NAVIGATE_TYPE_LAST); break;
    case CMD_SEEK: Seek(); break;
    case CMD_PREVIEW: Preview(); break;
    case CMD_PRINT: Print(); break;
    default: break;   // Quit belongs to the main window
    }
}

void TTallricForm::SkinChanging(const QString &) {}
void TTallricForm::SkinChanged(const QString &) {}
void TTallricForm::LanguageChanged(int) {}

TCommandSet TTallricForm::AccessibleCommandSet() const
{
    return AccessibleCommands() & ~FDisabledCommands;
}

bool TTallricForm::CommandEnable(int command, bool force) const
{
    if (force || (command >= 0 && command <= CMD_MAX && (AccessibleCommandSet() & CommandBit(command))))
        return DoCommandEnable(command);
    return false;
}

void TTallricForm::DisableCommands(TCommandSet commands)
{
    FDisabledCommands |= commands;
}

void TTallricForm::PopupMenu(QAction *action, QMenu *menu)
{
    if (!action || !menu)
        return;
    // The button that shows the action, wherever the ribbon put it.
    for (QObject *object : action->associatedObjects()) {
        if (auto *button = qobject_cast<QToolButton *>(object); button && button->isVisible()) {
            PopupMenu(button, menu);
            return;
        }
    }
    menu->popup(mapToGlobal(QPoint(0, 0)));
}

void TTallricForm::PopupMenu(QWidget *control, QMenu *menu)
{
    if (!menu)
        return;
    if (control)
        menu->popup(control->mapToGlobal(QPoint(0, control->height())));
    else
        menu->popup(mapToGlobal(QPoint(0, 0)));
}

TPagePanel *TTallricForm::PagePanel() const
{
    return dynamic_cast<TPagePanel *>(parentWidget());
}

bool TTallricForm::SelectProductList(QList<TProductInfo *> &list, bool includeNotLinked)
{
    TPagePanel *panel = PagePanel();
    return panel && panel->SeekProduct(&list, includeNotLinked ? 2 : 1);
}

// ---- TPagePanel ----

TPagePanel::TPagePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PagePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::NoFocus);
}

void TPagePanel::SetBackImage(const QPixmap &image)
{
    FBackImage = image;
    update();
}

TTallricForm *TPagePanel::Page() const
{
    for (QObject *child : children())
        if (auto *page = dynamic_cast<TTallricForm *>(child))
            return page;
    return nullptr;
}

void TPagePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (FBackImage.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawTiledPixmap(rect(), FBackImage);
}

void TPagePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (TTallricForm *page = Page())
        page->PageResized(event->size().width(), event->size().height());
}
