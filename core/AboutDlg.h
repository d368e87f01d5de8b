#pragma once
#include <QDialog>

class QLabel;

// "About Tallric": the product, its version and copyright, the system, the memory and the free
// space of the database and temporary folders.
class TAboutDlg : public QDialog {
public:
    explicit TAboutDlg(QWidget *parent = nullptr);

    // The facts the labels show, read once at creation.
    struct TFacts {
        qint64 PhysicalMemoryKB = 0;  // total physical memory
        int MemoryLoad = 0;           // percent of it in use
        qint64 DatabaseFreeKB = 0;    // free to this user on the main data folder's disk
        qint64 ProgramFreeKB = 0;     // ... on the temporary folder's disk
    };
    static TFacts ReadFacts(const QString &databaseFolder, const QString &tempFolder);
    // "%.0n" with blanks between the thousands: 2097152 gives "2 097 152".
    static QString GroupedNumber(qint64 value);
    // The operating system's name and version, as one trimmed line.
    static QString SystemText();

    QLabel *VersionLabel = nullptr, *CopyrightLabel = nullptr, *SystemLabel = nullptr, *ReleaseLabel = nullptr;
    QLabel *PhysicalMemory = nullptr, *FreeMemory = nullptr, *DatabaseFree = nullptr, *ProgramFree = nullptr;
};
