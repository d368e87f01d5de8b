/*
 * Gives pages their default behaviour and connects them to the panel they sit in. A command from
 * the ribbon is first tested through CommandEnable, which combines the offered set, the disabled
 * set and the page's own state, and is then run by ExecuteCommand, which hands it to a virtual
 * method. Product seeks go the other way: the page asks its TPagePanel, the panel calls its event,
 * and PagePanelSeekProduct can answer from the seek service. Size changes travel from the panel
 * down to the page.
 */
#include "core/TallricForm.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/Services.h"
#include "foundation/logging.h"
#include "plugin-api/TallricPage.h"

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
    // FEnable starts out all false, so a command left out here stays off until SetCommandEnable
    // turns it on. First to Last are left out because DoCommandEnable asks CanNavigate for them
    // and never reads a flag.
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_PREVIEW, CMD_PRINT, CMD_QUIT})
        FEnable[size_t(command)] = true;
    setAttribute(Qt::WA_StyledBackground);
    if (owner) {
        // A page fills its owner; the panel's layout keeps it so.
        setGeometry(0, 0, owner->width(), owner->height());
        // An explicitly hidden child stays hidden when its parent is shown, so the page appears
        // only once something shows it.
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

// Guards the index into FButtons: a command outside this list reads as no button, and setting one
// for it does nothing.
bool TTallricForm::HasButton(int command)
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE:
    case CMD_SEEK:
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    default: return false;
    }
}

// Guards FEnable in the same way. Quit has a flag but no button, and as command 11 it takes the
// last of the 12 places.
bool TTallricForm::HasEnableFlag(int command)
{
    return HasButton(command) || command == CMD_QUIT;
}

QAction *TTallricForm::GetCommandButton(int command) const
{
    return HasButton(command) ? FButtons[size_t(command)] : nullptr;
}

void TTallricForm::SetCommandButton(int command, QAction *button)
{
    if (HasButton(command))
        FButtons[size_t(command)] = button;
}

bool TTallricForm::GetCommandEnable(int command) const
{
    return HasEnableFlag(command) && FEnable[size_t(command)];
}

void TTallricForm::SetCommandEnable(int command, bool value)
{
    if (HasEnableFlag(command))
        FEnable[size_t(command)] = value;
}

bool TTallricForm::DoCommandEnable(int command) const
{
    // Turns a navigation command into a direction, which works because both enums run First,
    // Prior, Next, Last without gaps. CMD_PRIOR gives 5 - 4 + 1 = 2, which is NAVIGATE_TYPE_PREV.
    // Reordering either enum would break this.
    if (command >= CMD_FIRST && command <= CMD_LAST)
        return CanNavigate(command - CMD_FIRST + NAVIGATE_TYPE_FIRST);
    if (HasEnableFlag(command))
        return GetCommandEnable(command);
    // Numbers without a flag, such as CMD_FORM and above, count as enabled. A page with commands
    // of its own overrides this method to make them depend on its state.
    return true;
}

bool TTallricForm::CanNavigate(int direction) const
{
    return CanNavigateView(MainGrid(), direction);
}

void TTallricForm::Navigate(int direction)
{
    NavigateView(MainGrid(), direction);
}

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

QString BaseCommandName(int command)
{
    // The position in the array is the command number, so the empty first entry keeps "Add" at 1
    // and "Exit" at 11. A new name must go in at its command's number.
    static const char *const names[] = {"", "Add", "Change", "Erase", "First", "Previous", "Next", "Last",
                                        "Seek", "Preview", "Print", "Exit"};
    return command >= CMD_ADD && command <= CMD_QUIT ? QString::fromLatin1(names[command]) : QString();
}

QString TTallricForm::CommandName(int command) const
{
    return BaseCommandName(command);
}

// Runs the command without asking whether it is enabled, so the caller has to check CommandEnable
// first.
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
    // Worked out at each call, so an AccessibleCommands that varies with the page's state is
    // followed. If a page offers EditCommands (2 + 4 + 8 = 14) and Erase (8) is disabled, 6
    // remains: Add and Change.
    return AccessibleCommands() & ~FDisabledCommands;
}

bool TTallricForm::CommandEnable(int command, bool force) const
{
    // Force passes over the offered and disabled sets but not the page's own state:
    // DoCommandEnable still has the last word.
    if (force || (command >= 0 && command <= CMD_MAX && (AccessibleCommandSet() & CommandBit(command))))
        return DoCommandEnable(command);
    return false;
}

void TTallricForm::DisableCommands(TCommandSet commands)
{
    // Adds to what is already disabled, so a second call with a smaller set gives nothing back.
    FDisabledCommands |= commands;
}

void TTallricForm::PopupMenu(QAction *action, QMenu *menu)
{
    if (!action || !menu)
        return;
    // The button that shows the action, wherever the ribbon put it.
    for (QObject *object : action->associatedObjects()) {
        // An action may be shown by several widgets, some on ribbon tabs that are out of sight. A
        // menu placed under a hidden button would open in the wrong spot, so the first visible one
        // is taken.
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
    // TPagePanel declares no Q_OBJECT, so qobject_cast could not tell it from a plain QWidget; the
    // C++ type information can.
    return dynamic_cast<TPagePanel *>(parentWidget());
}

bool TTallricForm::SelectProductList(QList<TProductInfo *> &list, bool includeNotLinked)
{
    const TPagePanel *panel = PagePanel();
    // The list travels as a bare address, and the kind sent beside it tells the receiver what to
    // cast it back to.
    return panel && panel->SeekProduct(quintptr(&list), includeNotLinked ? TALLRIC_SEEK_LIST_NOT_LINKED : TALLRIC_SEEK_LIST);
}

bool PagePanelSeekProduct(quintptr wParam, qintptr lParam)
{
    IProductSeek *seek = Services().ProductSeek.Get();
    if (!seek || !wParam)
        return false;
    // The kind decides what wParam is cast to: a TProductDef for TALLRIC_SEEK_SINGLE, a QList of
    // products for every other value. Caller and kind must agree, since nothing here can check the
    // pointer's type.
    if (lParam != TALLRIC_SEEK_SINGLE)
        return seek->SelectProductList(*reinterpret_cast<QList<TProductInfo *> *>(wParam), lParam == TALLRIC_SEEK_LIST_NOT_LINKED);
    auto &record = *reinterpret_cast<TProductDef *>(wParam);
    TProductChoice choice;
    // The search starts from the PLU and group already in the record. The seek works on this
    // separate choice, so a cancelled seek leaves the record as it was.
    choice.PLU = Money::FromRaw(record.PLU);
    choice.Group = QString::fromUtf8(TallricTextGet(record.Group));
    if (!seek->SelectProduct(choice))
        return false;
    // Releases the old text before storing the new one; overwriting the handle alone would lose
    // the old text.
    const auto replace = [](TallricText &text, const QString &value) {
        TallricTextRelease(text);
        text = TallricTextNew(value.toUtf8().constData());
    };
    record.PLU = choice.PLU.Raw();
    replace(record.Description, choice.Description);
    replace(record.Group, choice.Group);
    record.VAT = choice.VAT;
    // The bound comes from the choice, so the record's Price array must have at least as many
    // levels.
    for (size_t level = 0; level < choice.Price.size(); ++level)
        record.Price[level] = choice.Price[level].Raw();
    return true;
}

// The result is the section under which StoreFormVariable and LoadFormVariable keep values, so a
// page whose name changes no longer finds what it stored before.
QString TTallricForm::FormName() const
{
    if (!FFormName.isEmpty())
        return FFormName;
    if (!objectName().isEmpty())
        return objectName();
    return QString::fromLatin1(metaObject()->className());
}

bool TTallricForm::StoreFormVariable(const QString &item, const QString &value) const
{
    return DravikSettings().StoreFormVariable(FormName(), item, value);
}

QString TTallricForm::LoadFormVariable(const QString &item) const
{
    return DravikSettings().LoadFormVariableAsString(FormName(), item);
}

// ---- TPagePanel ----

TPagePanel::TPagePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PagePanel"));
    auto *layout = new QVBoxLayout(this);
    // Without margins the page covers the whole panel, and no strip of background shows around it.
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
    // Looks at direct children only and takes the first page found, so a page nested deeper in
    // another widget is not seen.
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
    // The page hears of the new size after the base class has handled the event. With the default
    // OnResizePage the layout does the sizing and this changes nothing; a page that answers false
    // is set to the full panel here.
    if (TTallricForm *page = Page())
        page->PageResized(event->size().width(), event->size().height());
}
