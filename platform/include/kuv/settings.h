#pragma once
// The settings store in place of the registry: keys are backslash paths
// ("Kuv\KuvView", "SOFTWARE\KUV\KUVLAB"), key and value names compare
// case-insensitively and keep the spelling of their first write; the empty
// value name is the key's default value.
//
// One JSON file, $XDG_CONFIG_HOME/kuvview/settings.json (the variable is read
// on first use). Every change is read-modify-write under a lock file and saved
// by replace-rename, so a second process reads whole files and two processes
// do not lose each other's changes; other processes' changes appear here after
// reload() or this process's next change. An unreadable file is moved aside to
// "settings.json.broken" and the store starts empty (reported once on stderr).
#include <kuv/types.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kuv {

enum class SettingKind { None, String, Dword, Qword, Binary };   // None: no such value

class KUV_API Settings {
public:
    static Settings& instance();
    static QString defaultFilePath();
    QString filePath() const;

    // Reads convert as RegGetValue does; anything else gives the default:
    //   readString: REG_SZ only.
    //   readDword:  REG_DWORD, or REG_BINARY of exactly 4 bytes (little-endian).
    //   readQword:  REG_QWORD, or REG_BINARY of exactly 8 bytes.
    //   readBinary: the raw bytes of any kind (REG_SZ as UTF-16LE with its NUL,
    //               DWORD and QWORD little-endian).
    QString readString(const QString& key, const QString& name, const QString& def = {}) const;
    std::uint32_t readDword(const QString& key, const QString& name, std::uint32_t def = 0) const;
    std::uint64_t readQword(const QString& key, const QString& name, std::uint64_t def = 0) const;
    QByteArray readBinary(const QString& key, const QString& name, const QByteArray& def = {}) const;

    SettingKind kind(const QString& key, const QString& name) const;
    bool hasValue(const QString& key, const QString& name) const { return kind(key, name) != SettingKind::None; }
    bool hasKey(const QString& key) const;
    // Names in case-insensitive order, as first written.
    QStringList subKeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;

    // Writes create the key path and replace the value of any kind. The change
    // is always made in memory; false when it could not be saved to the file.
    bool writeString(const QString& key, const QString& name, const QString& value);
    bool writeDword(const QString& key, const QString& name, std::uint32_t value);
    bool writeQword(const QString& key, const QString& name, std::uint64_t value);
    bool writeBinary(const QString& key, const QString& name, const QByteArray& value);

    // True when the value / the key (with all its subkeys) existed. The root
    // ("") cannot be removed.
    bool removeValue(const QString& key, const QString& name);
    bool removeKey(const QString& key);

    // Reads the file again (changes made by other processes).
    void reload();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    Settings();
    struct Impl;
    Impl* d;
};

} // namespace kuv
