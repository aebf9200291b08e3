#pragma once
// How the store's connections name the database file: as a URI that opens
// an existing file only, so that a file gone from its path is a failure to
// open and never a new, empty database; and the identity of the file a path
// names now.

#include <QFile>
#include <QString>
#include <QUrl>

#include <sys/stat.h>

#include <utility>

namespace dbfile {

// The connect options that go with uriName().
inline QString connectOptions()
{
    return QStringLiteral("QSQLITE_OPEN_URI");
}

// The database name of the file at `path`: read and write, never created.
inline QString uriName(const QString& path)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))
        + QStringLiteral("?mode=rw");
}

// Device and inode of the file `path` names; (0, 0) when there is none.
inline std::pair<quint64, quint64> fileId(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return { 0, 0 };
    return { quint64(st.st_dev), quint64(st.st_ino) };
}

} // namespace dbfile
