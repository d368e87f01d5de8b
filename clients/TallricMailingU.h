#pragma once
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TClient;
class TClientList;
class TCodePage;

// `text` in a single-byte code page; a character it lacks becomes '?'.
QByteArray EncodeWithSubstitutes(const TCodePage &codePage, const QString &text);

// A mailing run that could not be made; the caller shows CanNotText("make the mailing", Message()).
class EMailingError : public Exception {
public:
    using Exception::Exception;
};

// A template with its "Param_<property>" placeholders found once: literal bytes and property
// numbers in turn. Filling it for a client puts each value in as it is, so a value that itself
// holds "Param_..." is never replaced again.
class TMailTemplate {
public:
    // `properties` are matched without regard to ASCII case, the longest name first.
    TMailTemplate(const QByteArray &text, const QStringList &properties);
    bool HasPlaceholders() const { return !FProperties.empty(); }
    // `value(i)` gives the bytes of property i.
    template <typename Value>
    QByteArray Fill(Value &&value) const
    {
        QByteArray out;
        out.reserve(FSize);
        for (std::size_t i = 0; i < FLiterals.size(); ++i) {
            out.append(FLiterals[i]);
            if (i < FProperties.size())
                out.append(value(FProperties[i]));
        }
        return out;
    }

private:
    std::vector<QByteArray> FLiterals;      // one more than the placeholders
    std::vector<int> FProperties;
    qsizetype FSize = 0;
};

// MailingConfig.ini of a run, kept in memory and written at the end: one section per client file,
// in the order the files were made, single-byte text in the installation's code page.
class TMailingConfig {
public:
    TMailingConfig(QString fileName, const TCodePage &codePage);
    const QString &FileName() const { return FFileName; }
    // Line breaks in a value become blanks: one value is one line of the file.
    void WriteString(const QString &section, const QString &key, const QByteArray &value);
    // Raises EMailingError when the file can not be written.
    void UpdateFile() const;

private:
    struct TSection {
        QByteArray Name;
        QList<QPair<QByteArray, QByteArray>> Values;
    };
    QString FFileName;
    const TCodePage &FCodePage;
    std::vector<TSection> FSections;
    QHash<QString, std::size_t> FIndex;    // upper-case section name -> its place
};

// Makes one file per client from a template, the client's values put in for the placeholders,
// in a new folder per run named by its start time. The files are the interface to the mailing
// sender, which prints, e-mails or texts them; "_locked.lck" in the folder tells it that the run
// is still writing.
class TMailingProcessor {
public:
    TMailingProcessor();
    virtual ~TMailingProcessor();
    TMailingProcessor(const TMailingProcessor &) = delete;
    TMailingProcessor &operator=(const TMailingProcessor &) = delete;

    // The run: the run folder (ending with '/') under `outputFolder`. Raises EMailingError when the
    // folder setting is empty, or the folder, the template or a client file can not be made or read;
    // files already written stay, and the lock file is removed in every case.
    QString PrepareMails(const TClientList &clients, const QString &templateFileName, const QString &outputFolder);

    // How numbers and day numbers are written; the system's by default, without group separators.
    QLocale Locale;
    // The code page of the templates and the files written: the installation's (Windows-1252).
    const TCodePage *CodePage;
    // The lock file is deleted in up to LockAttempts tries, LockRetryWaitMs apart.
    int LockAttempts = 60;
    int LockRetryWaitMs = 500;

    static constexpr const char *LockFileName = "_locked.lck";
    static constexpr const char *ConfigFileName = "MailingConfig.ini";

    // The run's state, as each client's file is made.
    const TClient *Client = nullptr;
    int PrintCounter = 0;
    QString DestFileName;       // the run folder and the template's file name
    QString SourceFileName;
    QString PrintFileName;
    QByteArray SourceStream;
    QString OutputDir;
    QStringList ItemRTTIList;
    const TClientList *ClientList = nullptr;

    // A client's property as it goes into a file: texts as stored, integers in decimal, booleans
    // "1" or "0", dates as day numbers and amounts as numbers in Locale's form.
    QString PropertyText(const TClient &client, const QString &property) const;

protected:
    virtual void PrepareFile();
    virtual QString GetFileNameParam() const { return {}; }
    virtual QString GetFolderParam() const { return {}; }
    virtual void DoBeforePrepareMails() {}
    virtual void DoAfterPrepareMails() {}
    // The template's bytes with Client's values in place of its placeholders.
    QByteArray FillForClient(const TMailTemplate &tpl) const;
    // Encodes in CodePage; a character it lacks becomes '?'.
    QByteArray Encode(const QString &text) const;

private:
    void MakeOutputDir(const QString &outputFolder);
    void CopyCompanionFolders() const;
    void ReadTemplate();

    std::unique_ptr<TMailTemplate> FTemplate;
    mutable std::vector<QByteArray> FValues;     // the current client's values, made on first use
    mutable std::vector<bool> FValueMade;
};

// Letters to print: folders "_PRINT_...", files "..._print000001...", no MailingConfig.ini.
class TPrintMailingProcessor : public TMailingProcessor {
protected:
    QString GetFileNameParam() const override { return QStringLiteral("_print"); }
    QString GetFolderParam() const override { return QStringLiteral("_PRINT_"); }
};

// A mailing whose files go to an address: MailingConfig.ini holds each file's "DestAddress".
class TAddressMailingProcessor : public TMailingProcessor {
public:
    TAddressMailingProcessor();
    ~TAddressMailingProcessor() override;

protected:
    void PrepareFile() override;
    void DoBeforePrepareMails() override;
    void DoAfterPrepareMails() override;
    virtual QString GetAddressValue() const { return {}; }
    // The client file's name without its folder.
    virtual QString GetSectionName() const;

    std::unique_ptr<TMailingConfig> MailingConfig;
};

// E-mails: folders "_EMAIL_...", files "..._email000001...", the address and the "Subject" (with
// the client's values put in) of each file in MailingConfig.ini.
class TEmailMailingProcessor : public TAddressMailingProcessor {
public:
    QString Subject;

protected:
    void PrepareFile() override;
    void DoBeforePrepareMails() override;
    QString GetFileNameParam() const override { return QStringLiteral("_email"); }
    QString GetFolderParam() const override { return QStringLiteral("_EMAIL_"); }
    QString GetAddressValue() const override;

private:
    std::unique_ptr<TMailTemplate> FSubject;
};

// Text messages: folders "_SMS_...", files "..._sms000001...", the GSM number as address.
class TSMSMailingProcessor : public TAddressMailingProcessor {
protected:
    QString GetFileNameParam() const override { return QStringLiteral("_sms"); }
    QString GetFolderParam() const override { return QStringLiteral("_SMS_"); }
    QString GetAddressValue() const override;
};

// The mailings of the selected clients. `outputFolder` is the folder under which the run folder
// is made, and on return the run folder. Each raises EMailingError as PrepareMails does.
class TTallricMailing {
public:
    static void PrintMail(const TClientList &clients, const QString &templateFileName, QString &outputFolder);
    static void SendEMail(const TClientList &clients, const QString &templateFileName, const QString &subject,
                          QString &outputFolder);
    static void SendSMS(const TClientList &clients, const QString &templateFileName, QString &outputFolder);
};
