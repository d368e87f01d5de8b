#pragma once
#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The program's registry keys, kept in ini files: the current user's under the user's config
// folder (~/.config/Tallric/registry.ini), the machine's under the system config folder
// (/etc/xdg/Tallric/registry.ini). A key path such as "\Software\QUARRO\Tallric\" is a section
// path in that file, so keys keep the names the program and its plug-ins know.
class TRegistry {
public:
    enum TRootKey { CurrentUser, LocalMachine };

    explicit TRegistry(TRootKey root = CurrentUser);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Opens `key` for the reads and writes that follow. Without `canCreate` a key that holds no
    // value yet is not opened (false); with it the key is made on the first write.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    bool ValueExists(const QString &name) const;

    // The value as an integer; none when it is missing or not an integer.
    std::optional<int> ReadInteger(const QString &name) const;
    // The value as text; empty when it is missing.
    QString ReadString(const QString &name) const;
    // False when no key is open or the file cannot be written.
    bool WriteInteger(const QString &name, int value);
    bool WriteString(const QString &name, const QString &value);

    // The file that holds the keys of `root`.
    static QString FileName(TRootKey root);

private:
    QString ValueKey(const QString &name) const;
    std::unique_ptr<QSettings> FSettings;
    QString FCurrentKey;   // "Software/QUARRO/Tallric"; empty while no key is open
    bool FOpen = false;
};
