#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>

// The version record of a module file. A module without a version block keeps every number with
// all bits on (65535 in the 16-bit fields), no date and an empty VersionString.
struct TqModuleVersionInfo {
    std::uint32_t Signature = 0xFFFFFFFFu;
    std::uint16_t MajorVersion = 0xFFFF;
    std::uint16_t MinorVersion = 0xFFFF;
    std::uint16_t ReleaseNumber = 0xFFFF;
    std::uint16_t BuildNumber = 0xFFFF;
    std::uint32_t ProductVersionMS = 0xFFFFFFFFu;
    std::uint32_t ProductVersionLS = 0xFFFFFFFFu;
    QDateTime CreationDate;   // the file's modification time; invalid for none
    QString VersionString;    // "major.minor.release.build"
    // The texts of the version block; empty without one.
    QString FileDescription;
    QString ProductName;
    QString LegalCopyright;
};

// The signature of a fixed version record.
inline constexpr std::uint32_t VersionBlockSignature = 0xFEEF04BDu;

// Fills `info` for the module file at `modulePath`. The version block of a program built here is
// the build's version (TALLRIC_VERSION...), so only the running program's own file has one; any
// other file, or a missing one, gives the record without a version block.
void GetModuleInfo(const QString &modulePath, TqModuleVersionInfo &info);

// The record of the process's program file, and of the module that holds this code (the same
// file, since the libraries are linked into the program); filled on first use.
const TqModuleVersionInfo &ExeVersion();
const TqModuleVersionInfo &DllVersion();

// The full path of the running program's file.
QString ModuleFileName();
