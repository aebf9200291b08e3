#pragma once
// Helpers of the card model tests: a local time zone that is not UTC, and a
// capture of the debug lines written while it lives.

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>

#include <ctime>

// Puts the process into India time (UTC+5:30, given as a POSIX rule so that no
// time zone database is needed): a time shown in local time instead of UTC
// would then be 5:30 off. Call first in initTestCase; returns the offset from
// UTC in seconds, for the test to check.
inline int useNonUtcLocalZone()
{
    qputenv("TZ", "IST-5:30");
    tzset();
    return QDateTime::currentDateTime().offsetFromUtc();
}

// Collects the messages written to Qt's log while it exists.
class MessageCapture {
public:
    MessageCapture()
    {
        lines().clear();
        mPrevious = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(mPrevious); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList messages() const { return lines(); }

private:
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }

    QtMessageHandler mPrevious = nullptr;
};
