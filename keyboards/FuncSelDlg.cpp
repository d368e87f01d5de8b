/*
 * Builds the modal function picker and resolves function numbers to names, descriptions and key
 * looks. The constructor opens the function tables and fills an object list, which a tree source
 * presents to the view; the choice is read back from the view's current index. Name lookups bypass
 * that list and query the tables or the payment list, so they also see rows changed after loading.
 * Each lookup overwrites the public look fields, so a caller must use them before asking for
 * another number. One shared instance is created on demand and released before the application
 * ends.
 */
#include "keyboards/FuncSelDlg.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "keyboards/FuncTree.h"
#include "till-config/PaymentList.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFuncSelector::TFuncSelector(QWidget *owner, const QString &databaseName, TPaymentList *payments, int paymentMode)
    : TFormTallricDialog(owner), FTables(std::make_unique<TFuncTables>(databaseName)),
      FList(std::make_unique<TqObjectList>())
{
    setWindowTitle(Translate(QStringLiteral("Select function")));
    // A negative mode means the data module decides; without a data module it becomes 0, which
    // leaves payments out.
    if (paymentMode < 0) {
        const TDravikData *data = DravikData();
        paymentMode = data ? data->PaymentMode : 0;
    }
    if (paymentMode != 0)
        FPayments = payments ? payments : &Payments();
    FSource = std::make_unique<TFuncTreeSource>(FList.get());
    try {
        FTables->Open();
        LoadFuncTree(*FList, *FTables, FPayments, false);
    } catch (const std::exception &error) {
        // A failed load is logged, not raised: the half-filled list is emptied and the dialog
        // still opens, with no function to choose.
        Logger()->LogError(QString::fromUtf8(error.what()));
        FList->Clear();
    }
    Tree = new QTreeView;
    SetupFuncTreeView(*Tree, *FSource);
    connect(Tree, &QAbstractItemView::doubleClicked, this, [this] { TrySelect(); });

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("Select")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TrySelect(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Tree, 1);
    layout->addWidget(buttons);
    resize(640, 480);
}

TFuncSelector::~TFuncSelector()
{
    // FSource is a member and is destroyed before the base class deletes the child Tree, so the
    // view has to let go of its model here.
    Tree->setModel(nullptr);
}

bool TFuncSelector::HasPaymentRoot() const
{
    return FList->FindKey(-frkPayment) != nullptr;
}

int TFuncSelector::FunctionCount() const
{
    // The list also holds root items under negative keys, such as -frkPayment; counting positive
    // IDs leaves them out.
    int count = 0;
    for (int i = 0; i < FList->Count(); ++i)
        count += FList->Items(i)->ID() > 0;
    return count;
}

bool TFuncSelector::FocusNumber(int number)
{
    // The test for a positive number keeps the negative root keys from being found and focused as
    // if they were functions.
    TqObject *item = number > 0 ? FList->FindKey(number) : nullptr;
    const QModelIndex index = item ? FSource->IndexOfObject(item) : QModelIndex();
    if (!index.isValid())
        return false;
    Tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree->scrollTo(index);
    return true;
}

int TFuncSelector::SelectedNumber() const
{
    // The current cell may lie in another column, so the item is looked up through column 0 of its
    // row. No current row gives 0, which TrySelect refuses.
    const QModelIndex current = Tree->currentIndex();
    const TFuncItem *item = current.isValid() ? FSource->ItemOfIndex(current.siblingAtColumn(0)) : nullptr;
    return item ? item->Number() : 0;
}

void TFuncSelector::TrySelect()
{
    if (SelectedNumber() == 0) {
        RefuseField(Tree, Translate(QStringLiteral("Choose a function in the tree.")));
        return;
    }
    accept();
}

int TFuncSelector::SelectFunction(int number)
{
    // The result is ignored: a number that the tree does not hold leaves the focus where it was.
    if (number != 0)
        FocusNumber(number);
    return exec() == QDialog::Accepted ? SelectedNumber() : 0;
}

void TFuncSelector::SetOnTop(bool value)
{
    FOnTop = value;
    // Visibility must be read before the flag is set, because afterwards a shown window already
    // reports itself hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible)
        show();   // changing the flag hides a shown window
}

QString TFuncSelector::GetFunctionName(int number)
{
    QString description;
    return GetFunctionName(number, description);
}

QString TFuncSelector::GetFunctionName(int number, QString &description)
{
    // The look starts from the palette with no title or picture, so nothing of the previous
    // number's look survives, not even for number 0 or an unknown one.
    const QPalette palette = QApplication::palette();
    FuncBColor = palette.color(QPalette::Base);
    FuncFColor = palette.color(QPalette::Text);
    FuncTitle.clear();
    FuncBitmap = QImage();
    description.clear();
    if (number == 0)
        return {};

    QString name;
    bool found = false;
    try {
        switch (FuncNumbers::KindOf(number)) {
        case FuncNumbers::TKind::Internal:
            if (const auto function = FTables->InternalFunction(number)) {
                found = true;
                name = function->Name;
                description = function->Description;
            }
            break;
        case FuncNumbers::TKind::External:
            // The table is keyed by the function's own ID, so the base of the number range is
            // taken off first.
            if (const auto function = FTables->ExternalFunction(number - FuncNumbers::ExternalBase)) {
                found = true;
                name = function->Name;
                description = function->Description;
            }
            break;
        case FuncNumbers::TKind::Payment:
            // Without a payment list the method counts as not found and the caller gets the
            // digits.
            if (const TPaymentInfo *method = FPayments ? FPayments->SeekPayment(number - FuncNumbers::PaymentBase) : nullptr) {
                found = true;
                name = method->Description();
            }
            break;
        default: break;
        }
        if (found) {
            FTables->FuncImg().Refresh();   // the looks the page or another program changed since
            const auto look = FTables->Look(number);
            // A look row with a blank title is ignored as a whole: its colours and picture are not
            // used either.
            if (look && !look->Title.trimmed().isEmpty()) {
                FuncBColor = FuncColorOfText(look->BColor);
                FuncFColor = FuncColorOfText(look->FColor);
                FuncTitle = look->Title;
                FuncBitmap = FuncImagePicture(look->Image, number);
                // For a payment the key title, put on one line, replaces the method's description
                // as the name.
                if (FuncNumbers::KindOf(number) == FuncNumbers::TKind::Payment)
                    name = FuncCaptionLine(look->Title);
            }
        }
    } catch (const std::exception &error) {
        Logger()->LogError(QString::fromUtf8(error.what()));
        // An error while reading the look also drops a name already found, so the answer falls
        // back to the digits.
        found = false;
    }
    return found ? name : QString::number(number);
}

namespace FuncSelDlgImpl {
std::unique_ptr<TFuncSelector> &TheFuncSelector()
{
    static std::unique_ptr<TFuncSelector> selector;
    return selector;
}
} // namespace FuncSelDlgImpl

TFuncSelector &SeekFunctionDialog()
{
    auto &selector = FuncSelDlgImpl::TheFuncSelector();
    if (!selector) {
        // The static initialiser runs once, so the routine is registered a single time even when
        // the dialog is released and made again.
        static const bool releaseAtExit = [] {
            qAddPostRoutine(ReleaseFunctionDialog);   // before the application's widgets go
            return true;
        }();
        Q_UNUSED(releaseAtExit);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        selector = std::make_unique<TFuncSelector>(QApplication::activeWindow());
        QGuiApplication::restoreOverrideCursor();
    }
    return *selector;
}

void ReleaseFunctionDialog()
{
    // The holder stays, empty, so a later SeekFunctionDialog can fill it again. References it
    // returned earlier are invalid from here on.
    FuncSelDlgImpl::TheFuncSelector().reset();
}
