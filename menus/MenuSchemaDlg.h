#pragma once
#include "core/FormTallricDialog.h"

#include <QDate>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TMenuSchema;

// "Schema": the name, validity, rotation length, sections, weekdays and concept of a menu schema.
// It edits a schema object; it stores one itself only when it makes a copy ("Copy Schema").
class TMenuSchemaDlg : public TFormTallricDialog {
public:
    explicit TMenuSchemaDlg(QWidget *owner = nullptr);
    ~TMenuSchemaDlg() override;

    void ShowSchema(const TMenuSchema &schema);
    // Writes the dialog's values into the schema; the concept set is cleared first and set from
    // the chosen concept when `withConcept`.
    void WriteSchema(TMenuSchema &schema, bool withConcept) const;
    // The weekday mask of the checked days (bit 0 Monday).
    int CheckedDays() const;
    void SetCheckedDays(int mask);
    // Makes a new schema of the dialog's values named "Copy of <name>" and edits it from now on.
    void CopySchema();
    // "Ok": refuses (moving the focus) a blank name, no section or no day, then asks when the new
    // start date discards planned rows; accepts otherwise.
    void TryAccept();
    // Whether the month planner of `from` holds rows on or after it.
    static bool PlannerHasRowsFrom(const QDate &from);

    TMenuSchema *CurrentSchema = nullptr;
    // The copy "Copy Schema" made; owned until the schema list takes it.
    std::unique_ptr<TMenuSchema> FCopiedMenuSchema;

    QLineEdit *NameEdit;
    QDateEdit *ValidFromEdit, *ValidUntilEdit;
    QSpinBox *LengthEdit;
    QWidget *ConceptRow;
    QComboBox *ConceptBox;
    QPlainTextEdit *SectionsMemo;
    QListWidget *DaysList;
    QPushButton *OkButton, *CancelButton, *CopyButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FConceptsInUse = false;
};

// Runs the dialog on a new schema; the schema (unsaved, for the caller to save and add) or nullptr.
std::unique_ptr<TMenuSchema> AddMenuSchema(QWidget *owner = nullptr);
// Runs the dialog on the schema; true when its values were stored and the schema took them.
bool ChangeMenuSchema(TMenuSchema *schema, QWidget *owner = nullptr);
// Runs the dialog on a copy of the schema made at once; a copy kept is stored with the source's
// dishes (the schema list is read again then). True when `schema` was stored changed.
bool CopyMenuSchemaAndEdit(TMenuSchema *schema, QWidget *owner = nullptr);
// Shows the dialog modally. A copy, when one was made, takes its values and is stored with the
// source's dishes (the list read again; false). Else `schema`'s row is stored with them, and the
// schema takes them once it is written (true); a refused row says why, leaves the schema as it
// was and shows the dialog again with what was entered.
bool ShowMenuSchemaDlg(TMenuSchemaDlg &dialog, TMenuSchema *schema, TMenuSchema *sourceSchema);
