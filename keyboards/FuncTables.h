#pragma once
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TTable;
class TTableChange;

// The till functions, numbered in one range that function keys and macro steps store:
// 0 none, 1..999 the n-th physical record of FUNC3.DBF (internal functions of the tills),
// 1001..1999 1000 + ID of ExtFunc.dbf (programs the tills start), 2001..2999 2000 + ID of
// PAYMENTS.DBF. A function's touch-key look is its row of FUNCIMG.DBF (N_FUNC).
namespace FuncNumbers {
inline constexpr int InternalLast = 999;
inline constexpr int ExternalBase = 1000;
inline constexpr int ExternalLast = 1999;
inline constexpr int PaymentBase = 2000;
inline constexpr int PaymentLast = 2999;

enum class TKind { None, Internal, External, Payment, Other };
TKind KindOf(int number);
} // namespace FuncNumbers

// FCOLOR of a key look whose function is deleted (compared without regard to case).
inline constexpr char FuncDeletedMark[] = "#DELETED";
bool IsFuncDeletedMark(const QString &fcolor);

// A key-look colour: 8 hexadecimal digits of the Windows colour value (00BBGGRR). Text that does
// not read as hexadecimal is 0 (black).
QColor FuncColorOfText(const QString &text);
QString FuncColorText(const QColor &color);

// B_IMAGE32: the bitmap-file bytes of the picture, whatever its size (the tills read a Windows
// bitmap stream there), or empty for no picture.
QByteArray FuncImageBlob(const QImage &picture);
// The picture of a B_IMAGE32; a blob that does not decode is no picture and is logged once per
// call with the function's number.
QImage FuncImagePicture(const QByteArray &blob, int number);

// One key look as its FUNCIMG.DBF row holds it; the blob stays as stored.
struct TFuncLook {
    QString Title;     // CR LF between the caption's lines
    QString BColor;
    QString FColor;    // or "#DELETED"
    QByteArray Image;  // B_IMAGE32
    bool Deleted() const { return IsFuncDeletedMark(FColor); }
};

// A key look as the function dialogs give it.
struct TFuncKeyLook {
    QString Title;
    QString BColor;
    QString FColor;
    QImage Picture;    // none when null
};

struct TInternalFunc {
    int Number = 0;    // physical record number
    QString Name;
    QString Description;
};

struct TExternalFunc {
    int ID = 0;
    QString Name;
    QString Module;
    QString Params;
    bool WaitFor = false;
    bool CloseDB = false;
    QString Description;
    int Number() const { return FuncNumbers::ExternalBase + ID; }
};

// The caption of a key look shown on one line: every CR LF one blank.
QString FuncCaptionLine(const QString &title);
// A description as the function trees show it: "<html>", the text with its characters below 32 or
// above 126 removed and HTML-escaped, CR LF as "<br>".
QString FuncDescriptionHtml(const QString &description);

// FUNC3.DBF, ExtFunc.dbf and FUNCIMG.DBF of one database (alias or folder), open while the object
// lives. Open raises the table layer's error naming the file that can not be opened.
class TFuncTables {
public:
    explicit TFuncTables(const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TFuncTables();
    TFuncTables(const TFuncTables &) = delete;
    TFuncTables &operator=(const TFuncTables &) = delete;

    void Open();

    // Every record with a name, numbered by its physical record number.
    QList<TInternalFunc> InternalFunctions();
    std::optional<TInternalFunc> InternalFunction(int number);
    QList<TExternalFunc> ExternalFunctions();
    std::optional<TExternalFunc> ExternalFunction(int id);

    // Every key look by function number (the first row of a number wins).
    QHash<int, TFuncLook> Looks();
    std::optional<TFuncLook> Look(int number);
    // Writes the look into the function's row, or a new row. A caption, name, module or parameter
    // text longer than its field is refused with the field named, never cut, and nothing written.
    void StoreLook(int number, const QString &title, const QString &bcolor, const QString &fcolor, const QImage &picture);
    // FCOLOR "#DELETED" in the function's row, or a new row holding only that.
    void MarkDeleted(int number);

    // A new external function: ID the highest + 1, taken and appended under the table lock,
    // with its key look when one is given, in one change of the two tables. Raises when the lock
    // is not had. Answers the ID.
    int AddExternal(const TExternalFunc &function, const TFuncKeyLook *look = nullptr);
    // Rewrites the external function's record, and its key look when one is given, in one change.
    void StoreExternal(const TExternalFunc &function, const TFuncKeyLook *look = nullptr);
    // Deletes the external function's record and its key look in one change; false when there is
    // no record.
    bool DeleteExternal(int id);

    TTable &Func3() { return *FFunc3; }
    TTable &ExtFunc() { return *FExtFunc; }
    TTable &FuncImg() { return *FFuncImg; }

private:
    bool LocateLook(int number);
    // Edits the function's look row, or appends one, lets `fill` set its fields and posts it, or
    // gives it to `change`.
    void WriteLookRow(int number, const std::function<void(TTable &)> &fill, TTableChange *change = nullptr);
    void WriteLook(int number, const TFuncKeyLook &look, TTableChange *change);
    bool LocateExternal(int id);
    // The external function's values into the record in edit, given to the change.
    void WriteExternal(const TExternalFunc &function, TTableChange &change);

    std::unique_ptr<TTable> FFunc3, FExtFunc, FFuncImg;
};

// The widths of the texts of ExtFunc.dbf and FUNCIMG.DBF; an installation of the tills may have
// them narrower than a new one.
struct TFuncTextWidths {
    int Name = 32;
    int Path = 254;
    int Params = 254;
    int Title = 32;
};

// Creates empty FUNC3.DBF, ExtFunc.dbf and FUNCIMG.DBF in a folder, as a new installation has
// them (the program itself never creates them). Raises the table layer's error.
void CreateFunctionTables(const QString &folder, const TFuncTextWidths &widths = {});
