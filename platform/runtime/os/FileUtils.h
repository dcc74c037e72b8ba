#pragma once
// Files and folders as the component library's SysUtils offers them. Every routine that touches the disk
// takes the path as the system's code writes it: a suite path ("c:\Mirelo\...") maps into MIRELO_HOME, any
// other has its '\' turned into '/'. The name routines work on the text alone and accept both separators.
#include "RtExport.h"
#include "TDateTime.h"

#include <QString>
#include <QStringList>

RT_EXPORT bool FileExists(const QString& fileName); // a file, not a folder
RT_EXPORT bool DirectoryExists(const QString& directory);
RT_EXPORT bool DeleteFile(const QString& fileName);
RT_EXPORT bool RenameFile(const QString& oldName, const QString& newName);
RT_EXPORT bool CreateDir(const QString& directory); // one level; the parent must exist
RT_EXPORT bool RemoveDir(const QString& directory); // an empty folder
// Creates the folder and every missing parent; EInOutError for an empty name.
RT_EXPORT bool ForceDirectories(const QString& directory);
RT_EXPORT QString GetCurrentDir();

// "c:\a\b.txt": ExtractFilePath "c:\a\", ExtractFileDir "c:\a", ExtractFileName "b.txt", ExtractFileExt
// ".txt".
RT_EXPORT QString ExtractFilePath(const QString& fileName);
RT_EXPORT QString ExtractFileDir(const QString& fileName);
RT_EXPORT QString ExtractFileName(const QString& fileName);
RT_EXPORT QString ExtractFileExt(const QString& fileName);
RT_EXPORT QString ChangeFileExt(const QString& fileName, const QString& extension);
// Adds the separator the path already uses ('\' for Windows-style paths, '/' otherwise) unless it ends in
// one.
RT_EXPORT QString IncludeTrailingPathDelimiter(const QString& path);
RT_EXPORT QString ExcludeTrailingPathDelimiter(const QString& path);
// The path as a file of this machine (see above); EInOutError for a suite path that would leave MIRELO_HOME.
RT_EXPORT QString LocalPath(const QString& path);

// FindFirst / FindNext / FindClose over a folder and a mask ("c:\Mirelo\Consultas\TFrm\*.mqb"); the mask
// matches without regard to case, as on Windows. Entries come sorted by name.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

struct RT_EXPORT TSearchRec {
    QString Name;
    qint64 Size = 0;
    int Attr = 0;
    TDateTime TimeStamp;
    // Where FindNext goes on.
    QStringList Pending;
    QString Folder;
    int Wanted = 0;
};
// 0 when an entry was found (in sr), otherwise the Windows error code: 2 nothing matches, 3 no such folder,
// 5 a path that would leave MIRELO_HOME, 18 no more entries.
RT_EXPORT int FindFirst(const QString& pathMask, int attr, TSearchRec& sr);
RT_EXPORT int FindNext(TSearchRec& sr);
RT_EXPORT void FindClose(TSearchRec& sr);
// Names (not paths) of the files that match the mask, sorted by name without regard to case.
RT_EXPORT QStringList FindFiles(const QString& pathMask);
