/*
 * Scans the client table for records matching the criteria typed into a dialog and hands the
 * chosen client back to the caller. The controls are condensed into normalised seek values, a
 * matcher tests the current record against them, and matching records are copied into a grid model
 * in batches while events are processed between records. The scan therefore runs inside the
 * dialog's own event handling: Stop, closing the dialog or a second search can arrive in the
 * middle of it, and shared flags settle what happens. The grid's current row then feeds selection,
 * the client editor and the sale details, and the free functions at the end wrap one complete
 * modal seek.
 */
#include "clients/SeekClientDlg.h"

#include "clients/ClientEditor.h"
#include "clients/ClientTables.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

// The matches of a seek: the row values the grid shows and the callers read.
class TSeekClientResults final : public QAbstractTableModel {
public:
    // A copy of the fields wanted from one record, so the grid doesn't depend on the table's
    // cursor. Some have no column: Sexe, Account1 and Discount serve the dialog when it hands a
    // client over.
    struct TRow {
        int ClientID = 0;
        QString Name, Prename, Surnames, Street, PostCode, City;
        int Country = 0, Sexe = 0;
        QDate BirthDate;
        QString Passport, Phone, GSM, CardID;
        int ClientType = 0, Account1 = 0;
        Money Discount;
    };
    // The order here is the grid's column order and also the index into FCaptions, so the two must
    // change together. ColumnCount has to stay last.
    enum TColumn { colID, colName, colPrename, colSurnames, colAddress, colPostCode, colPlace, colBirth, colPassport,
                   colPhone, colGSM, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The table is flat: a valid parent has no children, as Qt expects of a table model.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= FRows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const TRow &row = FRows[index.row()];
        switch (index.column()) {
        case colID: return row.ClientID;
        case colName: return row.Name;
        case colPrename: return row.Prename;
        case colSurnames: return row.Surnames;
        case colAddress: return row.Street;
        case colPostCode: return row.PostCode;
        case colPlace: return row.City;
        case colBirth:
            // The edit role gets the raw date instead of text. A missing birth date is passed on
            // as an invalid QDate and never reaches the formatter.
            if (role == Qt::EditRole || !row.BirthDate.isValid())
                return row.BirthDate;
            return FormatDateTime(ProgramFormatSettings().ShortDateFormat, row.BirthDate.startOfDay(), ProgramFormatSettings());
        case colPassport: return row.Passport;
        case colPhone: return row.Phone;
        case colGSM: return row.GSM;
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
            return QAbstractTableModel::headerData(section, orientation, role);
        return FCaptions[section];
    }
    void SetCaption(int column, const QString &caption)
    {
        FCaptions[column] = caption;
        // Without this signal an attached header view would not learn that its text changed.
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    void Clear()
    {
        beginResetModel();
        FRows.clear();
        endResetModel();
    }
    // The rows found since the last call, shown at once.
    void Add(QList<TRow> &rows)
    {
        // An empty batch must not go on: its last row would come before its first, which
        // beginInsertRows does not allow.
        if (rows.isEmpty())
            return;
        // The range is inclusive and counted before the append: with 10 rows shown and 3 new ones
        // it is 10 to 12.
        beginInsertRows({}, int(FRows.size()), int(FRows.size() + rows.size() - 1));
        FRows.append(std::move(rows));
        endInsertRows();
        // The list has been moved from, so it is emptied explicitly and the caller can go on
        // filling the same one.
        rows.clear();
    }
    // Gives null for a row outside the list, including the -1 of FocusedRow, so callers need only
    // one check. The pointer holds only until the rows next change through Add or Clear.
    const TRow *Row(int row) const { return row >= 0 && row < FRows.size() ? &FRows[row] : nullptr; }

private:
    QList<TRow> FRows;
    // One caption for each column in TColumn order. Those of the birth date and passport columns
    // are replaced when the company box changes.
    QString FCaptions[ColumnCount] = {Translate(QStringLiteral("Client ID")), Translate(QStringLiteral("First name")),
                                      Translate(QStringLiteral("Middle name")), Translate(QStringLiteral("Name")),
                                      Translate(QStringLiteral("Address")), Translate(QStringLiteral("Post code")),
                                      Translate(QStringLiteral("Place")), Translate(QStringLiteral("Birthdate")),
                                      Translate(QStringLiteral("Passport")), QStringLiteral("Phone"), QStringLiteral("GSM")};
};

namespace SeekClientDetail {

// Brings typed text and stored text to the same form, so spacing and case play no part in a
// comparison. With `number` set, "(0)12-34 b" becomes "01234B"; without it, the result is
// "(0)12-34B". Other punctuation, such as a dot or slash, stays and has to match.
QString Stripped(const QString &text, bool number)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ' && !(number && (c == u'-' || c == u'(' || c == u')')))
            result.append(c);
    return result.toUpper();
}

// Whether the seek text begins the field's text once that is normalised the same way.
bool StartsField(TTable &table, int position, const QString &seek, bool number)
{
    // An empty seek text passes before the field is touched, so it costs nothing and works even if
    // the table lacks that field. A text that was given fails when the field is missing.
    return seek.isEmpty() || (position < table.FieldCount() && Stripped(table.Fields(position).AsString(), number).startsWith(seek));
}

// This and TextAt let a table with fewer fields than expected read as 0 or empty text instead of
// going past its last field.
int IntAt(TTable &table, int position) { return position < table.FieldCount() ? table.Fields(position).AsInteger() : 0; }
QString TextAt(TTable &table, int position) { return position < table.FieldCount() ? table.Fields(position).AsString() : QString(); }

// A look-up box over a reference table (ID, Name) sorted by name; the first entry is "any".
void FillLookup(QComboBox &box, const QString &database, const QString &tableName)
{
    // Added before the table is opened, so even after a failure the box has its "any" entry, whose
    // value 0 means no condition.
    box.addItem(QString(), 0);
    TTable table;
    if (!OpenClientTable(table, database, tableName))
        return;
    // Sorting relies on the table's own index; without it the entries come in the order the table
    // delivers them.
    if (table.IndexNames().contains(QStringLiteral("ByName"), Qt::CaseInsensitive))
        table.SetIndexName(QStringLiteral("ByName"));
    const TField *id = table.FindField(QStringLiteral("ID"));
    const TField *name = table.FindField(QStringLiteral("Name"));
    if (!id || !name)
        return;
    // The two field pointers are fetched once and read the record the cursor stands on, so they
    // give new values after each Next.
    for (table.First(); !table.Eof(); table.Next())
        box.addItem(name->AsString(), id->AsInteger());
}

// Works from the text instead of the current index, because the country box can be typed in. The
// match is on the whole text but ignores case. Text that fits no entry gives 0, which imposes no
// condition and so does not make the search come up empty.
int LookupValue(const QComboBox &box)
{
    const int index = box.findText(box.currentText(), Qt::MatchFixedString);
    return index >= 0 ? box.itemData(index).toInt() : 0;
}

} // namespace SeekClientDetail

using namespace SeekClientDetail;

QString Str2SeekStr(const QString &text) { return Stripped(text, false); }
QString NumStr2SeekStr(const QString &text) { return Stripped(text, true); }

void TClientSeekValues::SetBirthday(const QString &text, QChar dateSeparator)
{
    // The pieces keep their places, so that "//80" is a year alone; without a separator blanks
    // part the pieces.
    QStringList pieces = text.split(dateSeparator);
    if (pieces.size() == 1)
        pieces = text.split(u' ', Qt::SkipEmptyParts);
    // Missing or unreadable pieces become 0, meaning "any", without disturbing the others: with
    // '/' as the separator, "5/x/80" gives day 5, any month and year 80.
    const auto piece = [&](int i) {
        bool ok = false;
        const int value = i < pieces.size() ? pieces[i].trimmed().toInt(&ok) : 0;
        return ok ? value : 0;
    };
    BirthDay = piece(0);
    BirthMonth = piece(1);
    BirthYear = piece(2);
}

// ---- TClientSeekMatcher ----

TClientSeekMatcher::TClientSeekMatcher(const TClientSeekValues &values) : FValues(values) {}

// The deletion mark is looked up by name, unlike the criteria fields, which are read by fixed
// position. If the table has no such field, or Bind was not called, the index is -1 and
// CheckRecord skips the deletion test.
void TClientSeekMatcher::Bind(TTable &table)
{
    const TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
    FDeletedField = deleted ? deleted->Index() : -1;
}

// The criteria are joined by "and", and the first one that fails ends the test. The integer
// comparisons come before the texts, so a record they rule out needs no text normalising.
bool TClientSeekMatcher::CheckRecord(TTable &table) const
{
    if (FDeletedField >= 0 && table.Fields(FDeletedField).AsBoolean())
        return false;
    const TClientSeekValues &v = FValues;
    if (v.ClType != 0 && IntAt(table, cfClientType) != v.ClType)
        return false;
    if (v.CountryID != 0 && IntAt(table, cfCountry) != v.CountryID)
        return false;
    // Tested against -1 and not 0 like the conditions above, since 0 is a real value here
    // (female).
    if (v.Sex >= 0 && IntAt(table, cfSexe) != v.Sex)
        return false;
    if (!StartsField(table, cfSurnames, v.Surname, false) || !StartsField(table, cfName, v.Name, false)
        || !StartsField(table, cfPassportNr, v.Passport, true) || !StartsField(table, cfStreetNr, v.Address, true)
        || !StartsField(table, cfCity, v.Place, false) || !StartsField(table, cfPostCode, v.PostCode, true)
        || !StartsField(table, cfPhone, v.Phone, true) || !StartsField(table, cfGSM, v.GSM, true))
        return false;
    if (v.BirthDay == 0 && v.BirthMonth == 0 && v.BirthYear == 0)
        return true;
    const QDate birth = cfBirthDate < table.FieldCount() ? table.Fields(cfBirthDate).AsDate() : QDate();
    // Once any part of a birthday is asked for, a client without a birth date can't match.
    if (!birth.isValid())
        return false;
    if ((v.BirthDay != 0 && birth.day() != v.BirthDay) || (v.BirthMonth != 0 && birth.month() != v.BirthMonth))
        return false;
    if (v.BirthYear != 0) {
        // A year below 100 is compared with the last two digits, so 80 finds both 1880 and 1980,
        // while 1980 finds that year alone. Stored years up to 100 are compared as they are.
        const int year = v.BirthYear < 100 && birth.year() > 100 ? birth.year() % 100 : birth.year();
        if (year != v.BirthYear)
            return false;
    }
    return true;
}

// ---- TSeekClientDlg ----

TSeekClientDlg::TSeekClientDlg(QWidget *owner, const QString &clientsDatabase)
    : TFormTallricDialog(owner)
{
    setObjectName(QStringLiteral("SeekClientDlg"));
    setWindowTitle(QStringLiteral("Seek Client"));
    FResults = new TSeekClientResults(this);

    auto *criteria = new QGridLayout;
    // Puts a label and its control side by side in the grid. The buddy link makes the "&" shortcut
    // in the caption move the focus to the control.
    const auto row = [&](int line, int column, QLabel *&label, const QString &caption, QWidget *box) {
        label = new QLabel(caption);
        label->setBuddy(box);
        criteria->addWidget(label, line, column);
        criteria->addWidget(box, line, column + 1);
    };
    QLabel *unused = nullptr;
    row(0, 0, FSurnameLabel, QStringLiteral("Name :"), FSurname = new QLineEdit);
    row(1, 0, FNameLabel, QStringLiteral("First name :"), FName = new QLineEdit);
    row(2, 0, unused, QStringLiteral("&Client &type :"), FClientType = new QComboBox);
    row(3, 0, FBirthdayLabel, QStringLiteral("&Birthday :"), FBirthday = new QLineEdit);
    row(4, 0, FPassportLabel, QStringLiteral("&Passport :"), FPassport = new QLineEdit);
    auto *sexes = new QHBoxLayout;
    sexes->addWidget(FCompany = new QCheckBox(QStringLiteral("Company")));
    sexes->addWidget(FMale = new QCheckBox(QStringLiteral("Male")));
    sexes->addWidget(FFemale = new QCheckBox(QStringLiteral("Female")));
    criteria->addLayout(sexes, 5, 1);
    row(0, 2, unused, QStringLiteral("&Address :"), FAddress = new QLineEdit);
    row(1, 2, unused, QStringLiteral("P&lace :"), FPlace = new QLineEdit);
    row(2, 2, unused, QStringLiteral("P&ostal code :"), FPostCode = new QLineEdit);
    row(3, 2, unused, QStringLiteral("Co&untry :"), FCountry = new QComboBox);
    row(4, 2, unused, QStringLiteral("P&hone :"), FPhone = new QLineEdit);
    row(5, 2, unused, QStringLiteral("&GSM :"), FGSM = new QLineEdit);
    // This must come before the completer calls below, because a combo box that can't be edited
    // has no completer. NoInsert keeps typed text from becoming a new entry.
    FCountry->setEditable(true);
    FCountry->setInsertPolicy(QComboBox::NoInsert);
    FCountry->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    FCountry->completer()->setCompletionMode(QCompleter::InlineCompletion);
    // A day, a month and a year of two digits or four beginning with 1, 2 or 3; each may be blank.
    const QString separator = QRegularExpression::escape(QString(ProgramFormatSettings().DateSeparator));
    // The separator is escaped because one such as "." would otherwise match any character. Every
    // part is optional, so with '/' both "5" and "//80" are accepted, as are the unfinished states
    // while typing.
    FBirthday->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^ *(0?[1-9]|[12][0-9]|3[01])? *(%1 *(0?[1-9]|1[0-2])? *(%1 *([0-9]{1,2}|[123][0-9]{0,3})? *)?)?$")
                               .arg(separator)),
        FBirthday));

    auto *buttons = new QVBoxLayout;
    for (auto [button, caption] : {std::pair{&FFindButton, "F&ind now"}, std::pair{&FStopButton, "&Stop"},
                                   std::pair{&FNewButton, "Ne&w search"}, std::pair{&FCloseButton, "&Close"},
                                   std::pair{&FMoreInfoButton, "&More Info..."}, std::pair{&FSelectButton, "S&elect"}}) {
        *button = new QPushButton(QString::fromLatin1(caption));
        (*button)->setAutoDefault(false);
        buttons->addWidget(*button);
    }
    buttons->addStretch();
    // With auto-default turned off for the buttons above, Enter in an edit field starts the search
    // whichever button was used last.
    FFindButton->setDefault(true);

    FResultGroup = new QGroupBox;
    auto *results = new QVBoxLayout(FResultGroup);
    FGrid = new QTableView;
    FGrid->setModel(FResults);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->setWordWrap(false);
    FGrid->setMinimumHeight(220);
    results->addWidget(FGrid);
    results->addWidget(FProgress = new QProgressBar);
    FProgress->setRange(0, 100);

    auto *top = new QHBoxLayout;
    top->addLayout(criteria, 1);
    top->addLayout(buttons);
    // Setting this layout on the dialog makes the widgets in the nested layouts its children, so
    // the dialog frees them.
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(FResultGroup);
    root->setSizeConstraint(QLayout::SetFixedSize);

    connect(FFindButton, &QPushButton::clicked, this, [this] { FindNow(); });
    connect(FStopButton, &QPushButton::clicked, this, [this] { StopSeek(); });
    connect(FNewButton, &QPushButton::clicked, this, [this] { NewSearch(); });
    connect(FCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FMoreInfoButton, &QPushButton::clicked, this, [this] { MoreInfo(); });
    connect(FSelectButton, &QPushButton::clicked, this, [this] { SelectClient(); });
    connect(FGrid, &QTableView::doubleClicked, this, [this] { SelectClient(); });
    // The toggled signal also comes when code changes the box, so SetCompanyOnly and
    // ExpSeekClientDialog get the matching captions and disabled fields without a call of their
    // own.
    connect(FCompany, &QCheckBox::toggled, this, [this] { CompanyChanged(); });

    // Has to follow the building of the controls, as it fills the combo boxes, works on the grid
    // and enables buttons.
    OpenTables(clientsDatabase);
    FStopButton->setEnabled(false);
    ShowResults(false);
    UpdateButtons();
}

// Defined here, where TTable is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
TSeekClientDlg::~TSeekClientDlg() = default;

void TSeekClientDlg::OpenTables(const QString &clientsDatabase)
{
    FillLookup(*FClientType, clientsDatabase, QStringLiteral("Cltype.DB"));
    FillLookup(*FCountry, clientsDatabase, QStringLiteral("Countrys.DB"));
    FClients = std::make_unique<TTable>();
    FClients->SetDatabaseName(clientsDatabase);
    FClients->SetTableName(QStringLiteral("Cliens.DB"));
    // The stamp is taken before the table is read. A write falling between the two then leaves an
    // outdated stamp, and the next search sees the change; the other order could miss it.
    FClientsStamp = ClientTableStamp(*FClients);
    FTablesOpen = OpenClientTable(*FClients, clientsDatabase, QStringLiteral("Cliens.DB"));
    // A table that failed to open is dropped, and FTablesOpen keeps FindNow from dereferencing the
    // null pointer.
    if (!FTablesOpen)
        FClients.reset();
    KeepViewLayout(*FGrid, objectName());
    FFindButton->setEnabled(FTablesOpen);
    FNewButton->setEnabled(FTablesOpen);
}

// Also false during a search, since FindNow disables the button until it has finished.
bool TSeekClientDlg::CanSeek() const { return FTablesOpen && FFindButton->isEnabled(); }

int TSeekClientDlg::ResultCount() const { return FResults->rowCount(); }

int TSeekClientDlg::ResultClientID(int row) const
{
    const TSeekClientResults::TRow *result = FResults->Row(row);
    return result ? result->ClientID : 0;
}

// The row is the grid's current one, not the selection. Clearing the results resets the model and
// with it the current row, which gives -1.
int TSeekClientDlg::FocusedRow() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Each text must be stripped with the same number setting that CheckRecord uses for its field;
// otherwise a typed "-" or bracket would be compared with text that has lost them.
TClientSeekValues TSeekClientDlg::MakeSearchTemplate() const
{
    TClientSeekValues values;
    values.Surname = Str2SeekStr(FSurname->text());
    values.Name = Str2SeekStr(FName->text());
    values.Passport = NumStr2SeekStr(FPassport->text());
    values.Address = NumStr2SeekStr(FAddress->text());
    values.PostCode = NumStr2SeekStr(FPostCode->text());
    values.Phone = NumStr2SeekStr(FPhone->text());
    values.GSM = NumStr2SeekStr(FGSM->text());
    values.Place = Str2SeekStr(FPlace->text());
    values.ClType = LookupValue(*FClientType);
    values.CountryID = LookupValue(*FCountry);
    values.SetBirthday(FBirthday->text(), ProgramFormatSettings().DateSeparator);
    // Company outranks the other two boxes. Male and female together mean the same as neither: Sex
    // stays -1 and imposes nothing.
    if (FCompany->isChecked())
        values.Sex = 2;
    else if (FMale->isChecked() != FFemale->isChecked())
        values.Sex = FMale->isChecked() ? 1 : 0;
    return values;
}

void TSeekClientDlg::FindNow()
{
    // Events are processed during the scan, so a second call can arrive before the first has
    // ended. It must not move the cursor of the table both would share.
    if (!FTablesOpen || FSeeking)
        return;
    // Turns null if the dialog is destroyed while the loop below processes events.
    const QPointer<TSeekClientDlg> alive(this);
    FSeeking = true;
    FStopButton->setEnabled(true);
    FFindButton->setEnabled(false);
    // Reset for each run, since an earlier Stop or a closing of the dialog leaves it set.
    StopIt = false;
    // The criteria are copied once, so typing during the scan doesn't change what the remaining
    // records are tested against.
    TClientSeekMatcher matcher(MakeSearchTemplate());
    TTable &table = *FClients;
    FResults->Clear();
    ShowResults(true);
    FProgress->setValue(0);
    int lastPercent = 0;
    QList<TSeekClientResults::TRow> found;   // shown with each step of the progress bar
    try {
        // The table was read whole when the dialog opened; it is read again only when a till or
        // another station wrote it since, as reading it for every search would cost more than the
        // scan.
        RefreshClientTableWhenChanged(table, FClientsStamp);
        // Binding comes after the refresh, so the field index belongs to the table as it is about
        // to be scanned.
        matcher.Bind(table);
        const qint64 total = table.RecordCount();
        qint64 examined = 0;
        // No step in the loop header: the cursor moves in the body, right after the record is
        // copied and before progress is worked out.
        for (table.First(); !table.Eof() && !StopIt; ) {
            if (matcher.CheckRecord(table)) {
                TSeekClientResults::TRow row;
                row.ClientID = IntAt(table, cfClientID);
                row.Name = TextAt(table, cfName);
                row.Prename = TextAt(table, cfPrename);
                row.Surnames = TextAt(table, cfSurnames);
                row.Street = TextAt(table, cfStreetNr);
                row.PostCode = TextAt(table, cfPostCode);
                row.City = TextAt(table, cfCity);
                row.Country = IntAt(table, cfCountry);
                row.Sexe = IntAt(table, cfSexe);
                row.BirthDate = cfBirthDate < table.FieldCount() ? table.Fields(cfBirthDate).AsDate() : QDate();
                row.Passport = TextAt(table, cfPassportNr);
                row.Phone = TextAt(table, cfPhone);
                row.GSM = TextAt(table, cfGSM);
                row.CardID = TextAt(table, cfCardID);
                row.ClientType = IntAt(table, cfClientType);
                row.Account1 = IntAt(table, cfAccount1);
                if (cfDiscount < table.FieldCount())
                    row.Discount = Money::FromRaw(table.Fields(cfDiscount).AsCurrencyRaw());
                found.append(std::move(row));
            }
            table.Next();
            ++examined;
            const int percent = total > 0 ? int(std::nearbyint(100.0 * double(examined) / double(total))) : 100;
            // Found rows are shown only when the rounded percentage changes, which keeps the
            // number of grid updates small for a large table. Of 1000 records, the sixth gives
            // 0.6, rounded to 1, and so brings the first update. Of 3 records, the steps are 33,
            // 67 and 100.
            if (percent != lastPercent) {
                lastPercent = percent;
                FResults->Add(found);
                FProgress->setValue(percent);
                if (OnProgress)
                    OnProgress(percent);
            }
            // Lets "Stop" and the window work between rows.
            QApplication::processEvents();
            // Leaves at once, because after destruction neither the members nor the table may be
            // touched, and the closing steps below use both.
            if (!alive)
                return;
        }
    } catch (const Exception &error) {
        // A failure ends the scan but not the dialog: the rows found so far stay, and the steps
        // below restore the buttons as after a normal end.
        Logger()->LogError(CanNotText(QStringLiteral("seek clients"), error.Message()));
    }
    // After a stop or an error, rows found since the last progress step are still waiting here.
    // After a full scan the list is usually empty, and Add then does nothing.
    FResults->Add(found);
    FSeeking = false;
    FStopButton->setEnabled(false);
    FFindButton->setEnabled(FTablesOpen);
    // Gives Select and More Info a row to work on straight away, but leaves alone a row the user
    // chose while the scan was running.
    if (FResults->rowCount() > 0 && !FGrid->currentIndex().isValid())
        FGrid->setCurrentIndex(FResults->index(0, 0));
    UpdateButtons();
}

void TSeekClientDlg::UpdateButtons()
{
    const bool any = FResults->rowCount() > 0;
    FMoreInfoButton->setEnabled(any);
    FSelectButton->setEnabled(any);
}

void TSeekClientDlg::ShowResults(bool show)
{
    // The fixed-size layout lowers and raises the dialog with the group.
    FResultGroup->setVisible(show);
}

void TSeekClientDlg::NewSearch()
{
    ShowResults(false);
    for (QLineEdit *edit : {FSurname, FName, FBirthday, FPassport, FAddress, FPlace, FPostCode, FPhone, FGSM})
        edit->clear();
    FClientType->setCurrentIndex(0);
    FCountry->setCurrentIndex(0);
    // The country box is editable, so its text is cleared as well as its index; LookupValue goes
    // by the text.
    FCountry->setEditText(QString());
    FMale->setChecked(false);
    FFemale->setChecked(false);
}

void TSeekClientDlg::CompanyChanged()
{
    const bool company = FCompany->isChecked();
    // Disabled controls are still read by MakeSearchTemplate, so a birthday left behind would
    // silently go on limiting the results. Clearing the two sex boxes keeps an old choice from
    // returning when the company box is unchecked.
    if (company) {
        FMale->setChecked(false);
        FFemale->setChecked(false);
        FBirthday->clear();
    }
    // The list type is spelled out because the controls are of different classes and no common
    // type could be deduced.
    for (QWidget *widget : std::initializer_list<QWidget *>{FMale, FFemale, FBirthday, FBirthdayLabel})
        widget->setEnabled(!company);
    FSurnameLabel->setText(Translate(company ? QStringLiteral("Name :") : QStringLiteral("Surname :")));
    FNameLabel->setText(Translate(company ? QStringLiteral("Contact :") : QStringLiteral("Name :")));
    FPassportLabel->setText(Translate(company ? QStringLiteral("VAT Number :") : QStringLiteral("Passport :")));
    FResults->SetCaption(TSeekClientResults::colBirth, company ? QString() : Translate(QStringLiteral("Birthday")));
    FResults->SetCaption(TSeekClientResults::colPassport, Translate(company ? QStringLiteral("VAT Number") : QStringLiteral("Passport")));
}

void TSeekClientDlg::SetCompanyOnly(bool value)
{
    FCompanyOnly = value;
    FCompany->setChecked(value);
    FCompany->setEnabled(!value);
}

// Runs modally and returns what SelectClient stored before accepting. Since 0 stands for
// "cancelled", a record whose ID is 0 can't be told apart from that.
int TSeekClientDlg::Seek()
{
    FSeekMode = smSingle;
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    return exec() == QDialog::Accepted ? FClientID : 0;
}

// IDs are appended, so whatever `list` held before stays, and a cancelled dialog leaves it
// unchanged. The selection can still be read after exec because closing only hides the dialog.
bool TSeekClientDlg::SeekMultiple(QList<int> &list)
{
    FSeekMode = smMulti;
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (exec() != QDialog::Accepted)
        return false;
    for (const QModelIndex &index : FGrid->selectionModel()->selectedRows())
        list.append(ResultClientID(index.row()));
    return true;
}

void TSeekClientDlg::SelectClient()
{
    const TSeekClientResults::TRow *row = FResults->Row(FocusedRow());
    // A refusal returns without accepting, so the dialog stays open and the previously stored
    // client is kept.
    if (!row) {
        RefuseField(FGrid, Translate(QStringLiteral("Choose a client in the list.")));
        return;
    }
    // Stored before accept, as Seek and the callers read these values once exec has returned. In
    // multiple mode they hold the focused client, while the list comes from the selection.
    FClientID = row->ClientID;
    FClientName = row->Name;
    FAccount1 = row->Account1;
    accept();
}

QString TSeekClientDlg::GetSelectedClientName() const
{
    const TSeekClientResults::TRow *row = FResults->Row(FocusedRow());
    if (!row)
        return {};
    // A Sexe below 2 is a person: surname "Doe" and name "Jane" give "Doe Jane". For a company,
    // the name field is left out.
    return row->Sexe < 2 ? row->Surnames + u' ' + row->Name : row->Surnames;
}

// Reads the current row, so it also works after the dialog has closed, as long as the object
// exists. Without a row, `info` keeps its old contents.
void TSeekClientDlg::GetSelectedInfo(TClientSaleInfo &info) const
{
    const TSeekClientResults::TRow *row = FResults->Row(FocusedRow());
    if (!row)
        return;
    info.ID = row->ClientID;
    info.Name = GetSelectedClientName();
    info.Account = row->Account1;
    info.Discount = row->Discount;
}

void TSeekClientDlg::MoreInfo()
{
    const TSeekClientResults::TRow *row = FResults->Row(FocusedRow());
    if (!row || row->ClientID == 0) {
        QApplication::beep();
        return;
    }
    TClientEditor *editor = nullptr;
    try {
        // Override cursors are stacked, so this one needs exactly one restore, both on success and
        // in the handler; otherwise the wait cursor would stay for the whole application.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        editor = GetClientEditor();
        QApplication::restoreOverrideCursor();
    } catch (const Exception &error) {
        QApplication::restoreOverrideCursor();
        Logger()->Log(error.Message(), ltWarning);
        // Returns before the release below, which is meant only for an editor that was actually
        // obtained.
        return;
    }
    editor->View(row->ClientID);
    ReleaseClientEditor();
}

// QDialog's accept and reject both pass through here, so closing the dialog in either way also
// ends a running scan at its next loop test. Otherwise FindNow would go on scanning behind a
// hidden window.
void TSeekClientDlg::done(int result)
{
    StopIt = true;
    TFormTallricDialog::done(result);
}

// ---- the seeks callers make and free ----

int ExpSeekClientDialog(QWidget *owner, int clientKind, const QString &clientsDatabase)
{
    TSeekClientDlg dialog(owner, clientsDatabase);
    // Any kind from 0 upwards fixes the choice and hides the box; only 1 checks it, so a higher
    // number acts like 0.
    if (clientKind >= 0) {
        dialog.CompanyBox()->setChecked(clientKind == 1);
        dialog.CompanyBox()->hide();
    }
    return dialog.Seek();
}

int SeekClientName(QWidget *owner, QString &clientName)
{
    TSeekClientDlg dialog(owner);
    const int id = dialog.Seek();
    // The name is the plain field SelectClient stored, not the combined display name of
    // GetSelectedClientName.
    if (id != 0)
        clientName = dialog.ClientName();
    return id;
}

bool SeekClientForSale(QWidget *owner, TClientSaleInfo &info)
{
    TSeekClientDlg dialog(owner);
    if (dialog.Seek() == 0)
        return false;
    // The dialog is closed but still exists, so its current row still supplies the name, account
    // and discount.
    dialog.GetSelectedInfo(info);
    return true;
}
