#pragma once
#include <QDialog>

// A text of the floor-plan page and its dialogs, translated.
QString LayoutText(const char *text);

class QComboBox;
class QLineEdit;
class QSpinBox;
class TFramePosValidity;
class TLayout;
class TLayoutLocation;
class TLayoutLocationList;
class TPosTable;

// "Tables location": a location's description, its default layout, a layout to copy into it and
// the stations it serves.
class TLocationDlg : public QDialog {
public:
    explicit TLocationDlg(TLayoutLocationList &list, QWidget *parent = nullptr);
    // The new location, written with its stations; nullptr when cancelled.
    TLayoutLocation *NewLocation();
    // True when confirmed; the location and its stations are written.
    bool ChangeLocation(TLayoutLocation &location);

    QLineEdit *Description() const { return FDescription; }
    QComboBox *DefaultLayout() const { return FDefault; }
    QComboBox *UpdateFrom() const { return FUpdateFrom; }
    TFramePosValidity *Stations() const { return FStations; }
    void accept() override;

private:
    TLayoutLocationList &FList;
    QLineEdit *FDescription;
    QComboBox *FDefault;
    QComboBox *FUpdateFrom;
    TFramePosValidity *FStations;
};

// "Tables Layout": a layout's description and a layout of the same location to copy from.
class TLayoutDlg : public QDialog {
public:
    explicit TLayoutDlg(TLayoutLocationList &list, QWidget *parent = nullptr);
    TLayout *AddNew(TLayoutLocation &location);
    bool Change(TLayout &layout);

    QLineEdit *Description() const { return FDescription; }
    QComboBox *CopyFrom() const { return FCopyFrom; }
    void accept() override;

private:
    void FillCopyFrom(TLayoutLocation &location, const TLayout *except);
    TLayout *ChosenCopy(TLayoutLocation &location) const;

    TLayoutLocationList &FList;
    QLineEdit *FDescription;
    QComboBox *FCopyFrom;
};

// "Table property": number (digits, above 0), name, seats and split count (1 to 9).
class TTablePropertyDlg : public QDialog {
public:
    explicit TTablePropertyDlg(QWidget *parent = nullptr);
    QLineEdit *NumberEdit() const { return FNumber; }
    QLineEdit *NameEdit() const { return FName; }
    QSpinBox *SeatsEdit() const { return FSeats; }
    QSpinBox *SplitEdit() const { return FSplit; }
    void accept() override;

private:
    QLineEdit *FNumber;
    QLineEdit *FName;
    QSpinBox *FSeats;
    QSpinBox *FSplit;
};

// The table dialog on the given values; true and the entered values when confirmed. The name box
// takes at most `nameWidth` characters (0: no limit of the table's).
bool GetNumberOfTable(int &number, int &split, int &seats, QString &name, int nameWidth, QWidget *parent = nullptr);

// "Table sticker": moves a table's busy sticker; the table shows it while the dialog is open.
class TStickerEditor : public QDialog {
public:
    explicit TStickerEditor(QWidget *parent = nullptr);
    bool Edit(TPosTable &table);
    QSpinBox *XEdit() const { return FX; }
    QSpinBox *YEdit() const { return FY; }

private:
    QSpinBox *FX;
    QSpinBox *FY;
};
