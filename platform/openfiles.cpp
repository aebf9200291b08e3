/*
 * Raises the process's soft descriptor limit to the hard one and words the outcome for the log. A
 * failure is not fatal: it is carried in the result's `error`, which openFilesText turns into a
 * different line depending on whether reading or raising failed.
 */
#include "openfiles.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

qint64 value(rlim_t limit)
{
    return limit == RLIM_INFINITY ? -1 : qint64(limit);
}

QString text(qint64 limit)
{
    return limit < 0 ? QStringLiteral("unlimited") : QString::number(limit);
}

} // namespace

OpenFilesLimit raiseOpenFilesLimit()
{
    OpenFilesLimit result;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    result.known = true;
    result.soft = value(limit.rlim_cur);
    result.hard = value(limit.rlim_max);
    // Holds the old soft limit until setrlimit has succeeded, so a failed raise, or one not needed
    // because both limits are equal, still reports the limit in force.
    result.raisedTo = result.soft;
    if (limit.rlim_cur == limit.rlim_max)
        return result;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    result.raisedTo = result.hard;
    return result;
}

QString openFilesText(const OpenFilesLimit& limit)
{
    if (!limit.known)
        return QStringLiteral("Open files limit unknown: ") + limit.error;
    QString line = QStringLiteral("Open files limit: soft %1, hard %2").arg(text(limit.soft), text(limit.hard));
    if (!limit.error.isEmpty())
        return line + QStringLiteral("; not raised: ") + limit.error;
    return line + QStringLiteral("; soft now %1").arg(text(limit.raisedTo));
}

} // namespace platform
