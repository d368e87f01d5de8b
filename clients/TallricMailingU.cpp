/*
 * Turns a template into one file per client in a new run folder, for print, e-mail or SMS. A run
 * makes the folder, holds a lock file in it, copies the template's companion folders, reads and
 * splits the template, then writes the client files in list order. Subclasses hook in before,
 * during and after that loop: the address kinds gather each file's address, and for e-mail its
 * subject, in an ini file written once the loop is through. Body and subject share one cache of
 * encoded values for the current client, so client, property list and cache marks must be set
 * before a template is filled.
 */
#include "clients/TallricMailingU.h"

#include "clients/Client.h"
#include "foundation/DayNumber.h"
#include "platform/db/CodePage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <optional>

namespace TallricMailingDetail {

// Folds only A to Z and leaves other bytes alone, so a match does not depend on the system's
// locale.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `at` must not be negative, and the word must already be in lower case, since only the text is
// folded. A word longer than the rest of the text fails before a byte is read.
bool AsciiStartsWith(const QByteArray &text, qsizetype at, const QByteArray &lowerWord)
{
    if (text.size() - at < lowerWord.size())
        return false;
    for (qsizetype i = 0; i < lowerWord.size(); ++i)
        if (AsciiLower(text[at + i]) != lowerWord[i])
            return false;
    return true;
}

// The dates a client publishes as dates; a mailing writes the day number with its time of day.
std::optional<double> DayNumberOf(const TClient &client, const QString &property)
{
    // A name not listed here gives nullopt, and PropertyText then asks the client for the value.
    static const QList<QPair<QString, double TClient::*>> dates = {
        {QStringLiteral("Birthdate"), &TClient::FBirthdate}, {QStringLiteral("ValidUntil"), &TClient::FValidUntil},
        {QStringLiteral("FirstVisit"), &TClient::FFirstVisit}, {QStringLiteral("LastVisit"), &TClient::FLastVisit}};
    for (const auto &[name, field] : dates)
        if (name.compare(property, Qt::CaseInsensitive) == 0)
            return client.*field;
    return std::nullopt;
}

QString FloatText(const QLocale &locale, double value)
{
    // Fifteen significant digits, as a day number with its time of day needs.
    return locale.toString(value, 'g', 15);
}

// A fresh file, failing when it is there.
bool CreateNew(QFile &file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

// Goes file by file, so an empty subfolder is not made in the target. A file already there stays
// as it is.
void CopyFolderKeeping(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        // QFile::copy does not make missing folders, so the file's own folder has to exist first.
        QDir().mkpath(QFileInfo(target).path());
        if (!QFileInfo::exists(target))
            QFile::copy(source, target);
    }
}

} // namespace TallricMailingDetail

using namespace TallricMailingDetail;

// ---- TMailTemplate ----

TMailTemplate::TMailTemplate(const QByteArray &text, const QStringList &properties)
{
    static const QByteArray prefix = "param_";
    // Longest first, so that a name that begins another name never takes its place.
    QList<QPair<QByteArray, int>> names;
    for (int i = 0; i < properties.size(); ++i)
        names.append({properties[i].toLatin1().toLower(), i});
    // With the names Name and Name2, Param_Name2 is tried against Name2 first; otherwise Name
    // would match and leave a stray 2 in the text.
    std::stable_sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });

    qsizetype literalStart = 0;
    qsizetype at = 0;
    // The search goes by the underscore that ends the prefix. In "Dear Param_Name," it is found at
    // 10, so start is 5; the literal "Dear " and the number of Name are stored, and at and
    // literalStart both move to 15. The last literal is then the comma.
    while ((at = text.indexOf('_', at)) >= 0) {
        const qsizetype start = at - (prefix.size() - 1);
        ++at;
        // A start below literalStart would reach back into the placeholder just taken, or before
        // the beginning of the text.
        if (start < literalStart || !AsciiStartsWith(text, start, prefix))
            continue;
        // If no name matches, the loop ends without storing anything and the unknown placeholder
        // stays in the output as plain text.
        for (const auto &[name, index] : names) {
            if (AsciiStartsWith(text, at, name)) {
                FLiterals.push_back(text.mid(literalStart, start - literalStart));
                FProperties.push_back(index);
                at += name.size();
                literalStart = at;
                break;
            }
        }
    }
    // Added even when empty, because Fill alternates literals and values and ends on a literal.
    FLiterals.push_back(text.mid(literalStart));
    FSize = text.size();
}

// ---- TMailingConfig ----

TMailingConfig::TMailingConfig(QString fileName, const TCodePage &codePage)
    : FFileName(std::move(fileName)), FCodePage(codePage)
{
}

// Section and key are found without regard to case; a second write to the same key replaces its
// value in place. This lets the e-mail run add Subject to the section that DestAddress opened.
void TMailingConfig::WriteString(const QString &section, const QString &key, const QByteArray &value)
{
    const QString upper = section.toUpper();
    auto found = FIndex.constFind(upper);
    if (found == FIndex.cend()) {
        QByteArray name;
        if (!FCodePage.Encode(section, name))
            name = section.toLatin1();
        FSections.push_back({name, {}});
        // The index holds a position and not a pointer, as a later push_back may move the sections
        // in memory.
        found = FIndex.insert(upper, FSections.size() - 1);
    }
    QByteArray line = value;
    // Each character is replaced on its own, so a CR LF pair gives two blanks.
    line.replace('\r', ' ').replace('\n', ' ');
    const QByteArray keyBytes = key.toLatin1();
    auto &values = FSections[*found].Values;
    for (auto &pair : values)
        if (pair.first.compare(keyBytes, Qt::CaseInsensitive) == 0) {
            pair.second = line;
            return;
        }
    values.append({keyBytes, line});
}

void TMailingConfig::UpdateFile() const
{
    QByteArray text;
    for (const TSection &section : FSections) {
        text += '[' + section.Name + "]\r\n";
        for (const auto &[key, value] : section.Values)
            text += key + '=' + value + "\r\n";
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure does not
    // leave a half-written ini file under the real name.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw EMailingError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FFileName), file.errorString()));
}

// ---- TMailingProcessor ----

TMailingProcessor::TMailingProcessor() : CodePage(&TCodePage::Windows1252())
{
    Locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

TMailingProcessor::~TMailingProcessor() = default;

// Tries the whole text first and goes character by character only when that fails. The second pass
// works on UTF-16 units, so a character outside the basic plane is tried as two halves.
QByteArray EncodeWithSubstitutes(const TCodePage &codePage, const QString &text)
{
    QByteArray encoded;
    if (codePage.Encode(text, encoded))
        return encoded;
    encoded.clear();
    QByteArray one;
    for (const QChar c : text) {
        one.clear();
        encoded.append(codePage.Encode(QStringView(&c, 1), one) ? one : QByteArray("?"));
    }
    return encoded;
}

QByteArray TMailingProcessor::Encode(const QString &text) const
{
    return EncodeWithSubstitutes(*CodePage, text);
}

QString TMailingProcessor::PropertyText(const TClient &client, const QString &property) const
{
    // The date fields come first, so that their time of day is kept as the fraction of the day
    // number.
    if (const auto day = DayNumberOf(client, property))
        return FloatText(Locale, *day);
    const QVariant value = client.GetPropertyValue(property);
    // Money is a registered type whose ID is not a compile-time constant, so it can not be a case
    // label below.
    if (value.metaType() == QMetaType::fromType<Money>())
        return FloatText(Locale, value.value<Money>().ToDouble());
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double: return FloatText(Locale, value.toDouble());
    // A QDate has no time, so this gives whole days counted from DayNumberZero; an invalid date
    // gives 0.
    case QMetaType::QDate: return FloatText(Locale, double(DayNumberZero().daysTo(value.toDate())));
    default: return value.toString();
    }
}

// Encodes a property the first time a template asks for it and reuses the bytes for the same
// client after that. The property numbers of the template must refer to ItemRTTIList, and FValues
// and FValueMade must have its size.
QByteArray TMailingProcessor::FillForClient(const TMailTemplate &tpl) const
{
    return tpl.Fill([this](int property) -> const QByteArray & {
        if (!FValueMade[std::size_t(property)]) {
            FValues[std::size_t(property)] = Encode(PropertyText(*Client, ItemRTTIList[property]));
            FValueMade[std::size_t(property)] = true;
        }
        return FValues[std::size_t(property)];
    });
}

void TMailingProcessor::MakeOutputDir(const QString &outputFolder)
{
    QString base = outputFolder;
    if (!base.endsWith(u'/'))
        base += u'/';
    base += GetFolderParam();
    // A run folder is never shared: a second run within the same millisecond takes the next one.
    QDateTime start = QDateTime::currentDateTime();
    do {
        // A start at 14:15:09.123 ends the name in _141509123; if that folder exists, the next try
        // ends in _141509124.
        OutputDir = base + start.toString(QStringLiteral("yyyy-MM-dd_HHmmsszzz")) + u'/';
        start = start.addMSecs(1);
    } while (QFileInfo::exists(OutputDir));
    if (!QDir().mkpath(OutputDir))
        throw EMailingError(QStringLiteral("the folder %1 can not be made").arg(QDir::toNativeSeparators(OutputDir)));
}

void TMailingProcessor::CopyCompanionFolders() const
{
    // The folders that belong to the template (the pictures of a saved web page) go with it.
    const QFileInfo source(SourceFileName);
    // For letter.htm the prefix is "letter_", so a folder letter_files is copied. It keeps its
    // name beside the client files, so relative links in them still lead to it.
    const QString prefix = source.completeBaseName() + u'_';
    const QFileInfoList folders = source.dir().entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &folder : folders)
        if (folder.fileName().startsWith(prefix, Qt::CaseInsensitive))
            CopyFolderKeeping(folder.filePath(), OutputDir + folder.fileName());
}

void TMailingProcessor::ReadTemplate()
{
    QFile file(SourceFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EMailingError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(SourceFileName), file.errorString()));
    SourceStream = file.readAll();
    // readAll returns what it could read and reports no failure itself, so the error state is
    // checked to keep a cut-off template from being used.
    if (file.error() != QFileDevice::NoError)
        throw EMailingError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(SourceFileName), file.errorString()));
}

QString TMailingProcessor::PrepareMails(const TClientList &clients, const QString &templateFileName,
                                        const QString &outputFolder)
{
    // Without a folder the run would land in the root of the file system.
    if (outputFolder.trimmed().isEmpty())
        throw EMailingError(QStringLiteral("no output folder is set."));
    ClientList = &clients;
    SourceFileName = templateFileName;
    MakeOutputDir(outputFolder);

    QFile lock(OutputDir + QLatin1String(LockFileName));
    // Creation fails if the lock file is already there, so a run that finds another one's lock in
    // its folder stops here.
    if (!CreateNew(lock))
        throw EMailingError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(lock.fileName()), lock.errorString()));
    // Removes the lock on return and on an exception alike. It is declared after the file it
    // refers to, so it is destroyed first. With the default settings it tries 60 times and waits
    // 500 ms after each failure, which can hold the calling thread for about 30 seconds.
    struct TLockRemoval {
        TMailingProcessor &Processor;
        QFile &Lock;
        ~TLockRemoval()
        {
            Lock.close();
            for (int attempt = 0; attempt < Processor.LockAttempts; ++attempt) {
                if (!Lock.exists() || Lock.remove())
                    break;
                QThread::msleep(ulong(Processor.LockRetryWaitMs));
            }
        }
    } removal{*this, lock};

    CopyCompanionFolders();
    // Serves as the pattern from which PrepareFile takes the base name and suffix of each client
    // file.
    DestFileName = OutputDir + QFileInfo(SourceFileName).fileName();
    PrintCounter = 0;
    ReadTemplate();
    DoBeforePrepareMails();
    // An empty list still leaves a run folder and has the template read, but DoAfterPrepareMails
    // is not reached, so no ini file is written.
    if (clients.Count() == 0)
        return OutputDir;

    ItemRTTIList = ClientPropertyNames();
    FTemplate = std::make_unique<TMailTemplate>(SourceStream, ItemRTTIList);
    FValues.assign(std::size_t(ItemRTTIList.size()), QByteArray());
    for (int i = 0; i < clients.Count(); ++i) {
        Client = clients.Client(i);
        // Only the marks are reset; without this the second client would get the first one's
        // values.
        FValueMade.assign(std::size_t(ItemRTTIList.size()), false);
        PrepareFile();
    }
    Client = nullptr;
    ItemRTTIList.clear();
    DoAfterPrepareMails();
    return OutputDir;
}

// Needs Client and FTemplate set. For letter.htm in a print run the first file is
// letter_print000001.htm; the number is padded to six digits and grows wider beyond 999999.
void TMailingProcessor::PrepareFile()
{
    ++PrintCounter;
    const QFileInfo pattern(DestFileName);
    const QString suffix = pattern.suffix();
    PrintFileName = OutputDir + pattern.completeBaseName() + GetFileNameParam()
                    + QStringLiteral("%1").arg(PrintCounter, 6, 10, QLatin1Char('0'))
                    + (suffix.isEmpty() ? QString() : u'.' + suffix);
    const QByteArray content = FillForClient(*FTemplate);
    QFile file(PrintFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw EMailingError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(PrintFileName), file.errorString()));
    }
    // Writes are buffered, so a full disk may show only when close flushes them; hence the second
    // check.
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw EMailingError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(PrintFileName), file.errorString()));
}

// ---- TAddressMailingProcessor ----

TAddressMailingProcessor::TAddressMailingProcessor() = default;
TAddressMailingProcessor::~TAddressMailingProcessor() = default;

QString TAddressMailingProcessor::GetSectionName() const
{
    return QFileInfo(PrintFileName).fileName();
}

void TAddressMailingProcessor::DoBeforePrepareMails()
{
    // Needs OutputDir, which is set before this hook is called. Nothing is written to disk yet.
    MailingConfig = std::make_unique<TMailingConfig>(OutputDir + QLatin1String(ConfigFileName), *CodePage);
}

void TAddressMailingProcessor::PrepareFile()
{
    // The base call comes first, because it sets PrintFileName, from which GetSectionName takes
    // the section.
    TMailingProcessor::PrepareFile();
    MailingConfig->WriteString(GetSectionName(), QStringLiteral("DestAddress"), Encode(GetAddressValue()));
}

void TAddressMailingProcessor::DoAfterPrepareMails()
{
    // Reached only when the whole loop succeeded: after a failed client file the earlier files
    // stay, but without an ini file.
    MailingConfig->UpdateFile();
    MailingConfig.reset();
}

// ---- TEmailMailingProcessor ----

void TEmailMailingProcessor::DoBeforePrepareMails()
{
    TAddressMailingProcessor::DoBeforePrepareMails();
    // The subject is split like the body and against the same property names, so its numbers fit
    // the value cache that both use.
    FSubject = std::make_unique<TMailTemplate>(Encode(Subject), ClientPropertyNames());
}

void TEmailMailingProcessor::PrepareFile()
{
    TAddressMailingProcessor::PrepareFile();
    MailingConfig->WriteString(GetSectionName(), QStringLiteral("Subject"), FillForClient(*FSubject));
}

QString TEmailMailingProcessor::GetAddressValue() const
{
    return PropertyText(*Client, QStringLiteral("EMail"));
}

// ---- TSMSMailingProcessor ----

QString TSMSMailingProcessor::GetAddressValue() const
{
    return PropertyText(*Client, QStringLiteral("GSM"));
}

// ---- TTallricMailing ----

namespace TallricMailingDetail {
void RunMailing(TMailingProcessor &processor, const TClientList &clients, const QString &templateFileName,
                QString &outputFolder)
{
    // The same string is input and result. It is assigned only after the run returns, so an
    // exception leaves the caller's folder as it was.
    outputFolder = processor.PrepareMails(clients, templateFileName, outputFolder);
}
} // namespace TallricMailingDetail

void TTallricMailing::PrintMail(const TClientList &clients, const QString &templateFileName, QString &outputFolder)
{
    TPrintMailingProcessor processor;
    RunMailing(processor, clients, templateFileName, outputFolder);
}

void TTallricMailing::SendEMail(const TClientList &clients, const QString &templateFileName, const QString &subject,
                                QString &outputFolder)
{
    TEmailMailingProcessor processor;
    // Must be set before the run starts, since the subject is split in DoBeforePrepareMails.
    processor.Subject = subject;
    RunMailing(processor, clients, templateFileName, outputFolder);
}

void TTallricMailing::SendSMS(const TClientList &clients, const QString &templateFileName, QString &outputFolder)
{
    TSMSMailingProcessor processor;
    RunMailing(processor, clients, templateFileName, outputFolder);
}
