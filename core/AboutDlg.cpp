#include "core/AboutDlg.h"

#include "Version.h"
#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/ModuleVersionInfoU.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QSysInfo>
#include <QVBoxLayout>

namespace AboutDlgDetail {

// A value of /proc/meminfo in KB, 0 when missing.
qint64 MemInfo(const QByteArray &text, const char *key)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(key) && line.size() > qsizetype(qstrlen(key)) && line.at(qstrlen(key)) == ':')
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 FreeKB(const QString &folder)
{
    const QStorageInfo storage(folder.isEmpty() ? QDir::rootPath() : folder);
    return storage.isValid() ? storage.bytesAvailable() / 1024 : 0;
}

} // namespace AboutDlgDetail

TAboutDlg::TFacts TAboutDlg::ReadFacts(const QString &databaseFolder, const QString &tempFolder)
{
    TFacts facts;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const QByteArray text = meminfo.readAll();
        facts.PhysicalMemoryKB = AboutDlgDetail::MemInfo(text, "MemTotal");
        const qint64 available = AboutDlgDetail::MemInfo(text, "MemAvailable");
        if (facts.PhysicalMemoryKB > 0)
            facts.MemoryLoad = int(100 - available * 100 / facts.PhysicalMemoryKB);
    }
    facts.DatabaseFreeKB = AboutDlgDetail::FreeKB(databaseFolder);
    facts.ProgramFreeKB = AboutDlgDetail::FreeKB(tempFolder);
    return facts;
}

QString TAboutDlg::GroupedNumber(qint64 value)
{
    QString digits = QString::number(qAbs(value));
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u' ');
    return value < 0 ? u'-' + digits : digits;
}

QString TAboutDlg::SystemText()
{
    return QStringLiteral("%1 %2 %3").arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()).trimmed();
}

TAboutDlg::TAboutDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About Tallric"));
    const TqModuleVersionInfo &version = ExeVersion();
    auto *root = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("<h2>%1</h2>").arg(QStringLiteral(TALLRIC_PRODUCT_NAME)));
    title->setObjectName(QStringLiteral("TitleLabel"));
    root->addWidget(title);
    auto *header = new QLabel(QStringLiteral(TALLRIC_FILE_DESCRIPTION));
    header->setObjectName(QStringLiteral("HeaderLabel"));
    root->addWidget(header);
    VersionLabel = new QLabel(QStringLiteral("Version"));
    CopyrightLabel = new QLabel;
    SystemLabel = new QLabel;
    ReleaseLabel = new QLabel;
    for (QLabel *label : {VersionLabel, CopyrightLabel, SystemLabel, ReleaseLabel})
        root->addWidget(label);
    auto *form = new QFormLayout;
    PhysicalMemory = new QLabel;
    FreeMemory = new QLabel;
    DatabaseFree = new QLabel;
    ProgramFree = new QLabel;
    form->addRow(new QLabel(QStringLiteral("Physical memory available:")), PhysicalMemory);
    form->addRow(new QLabel(QStringLiteral("Free memory:")), FreeMemory);
    form->addRow(new QLabel(QStringLiteral("Database disk free space:")), DatabaseFree);
    form->addRow(new QLabel(QStringLiteral("Program disk free space:")), ProgramFree);
    root->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->setCenterButtons(true);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    root->addWidget(buttons);

    zrTranslateForm(this);
    VersionLabel->setText(VersionLabel->text() + u' ' + QStringLiteral(TALLRIC_PRODUCT_VERSION));
    CopyrightLabel->setText(version.LegalCopyright);
    SystemLabel->setText(SystemText());
    // The version block carries no comments, so no release date is shown.
    ReleaseLabel->clear();
    const TDravikData *data = DravikData();
    const TFacts facts = ReadFacts(data ? data->DataPath : QString(), QDir::tempPath());
    PhysicalMemory->setText(GroupedNumber(facts.PhysicalMemoryKB) + QStringLiteral(" KB"));
    FreeMemory->setText(QStringLiteral("%1 %").arg(100 - facts.MemoryLoad));
    DatabaseFree->setText(GroupedNumber(facts.DatabaseFreeKB) + QStringLiteral(" KB"));
    ProgramFree->setText(GroupedNumber(facts.ProgramFreeKB) + QStringLiteral(" KB"));
}
