#pragma once
#include <QString>
#include <QStringList>

// Copies every file of `fromDirectory` matching `fileMask` (wildcards, any letter case) into
// `toDirectory`, which is made when missing. A file that fails: with `noException` it is skipped;
// without, the files this call copied are deleted again and the error raised. With
// `deleteAfterCopying` the copied sources are deleted at the end.
void zrCopyMaskedFiles(const QString &fileMask, const QString &fromDirectory, const QString &toDirectory,
                       bool deleteAfterCopying, bool noException = false, bool overwriteExisting = false);
// Raises "Can not copy file from <source> to <target>" on any failure; an existing target is
// refused unless `overwriteExisting`.
void zrTryCopyFile(const QString &sourceFile, const QString &destFile, bool overwriteExisting);
// The files (not folders) of the folder matching the mask, as folder plus name.
QStringList zrGetFileListWithMask(const QString &fileMask, const QString &inDirectory);
// Deletes the files; one that cannot be deleted is passed over.
void zrDeleteFileList(const QStringList &files);
