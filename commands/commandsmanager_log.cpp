// The log queries, positions 2 to 4 of the chain: the event log, the
// measurement log with its list of recorded channels, and the user log. Each
// sends one request to the database store, which answers the session itself.

#include "commandsmanager.h"

#include "log.h"

int CommandsManager::parseLogCmd(QString cmdData, qintptr sockId, int level)
{
    return parseLogQuery(logrequest::Log::Event, cmdData, sockId, QString(), QString(), level);
}

int CommandsManager::parseMeasLogCmd(QString cmdData, qintptr sockId, int level)
{
    return parseLogQuery(logrequest::Log::Meas, cmdData, sockId, QString(), QString(), level);
}

int CommandsManager::parseUserLogCmd(QString cmdData, qintptr sockId, QString IP, QString user, int level)
{
    return parseLogQuery(logrequest::Log::User, cmdData, sockId, IP, user, level);
}

int CommandsManager::parseLogQuery(logrequest::Log log, const QString& cmdData, qintptr sockId, const QString& IP,
                                   const QString& user, int level)
{
    using logrequest::Verdict;
    logrequest::LogLine line;
    if (!logrequest::match(log, cmdData, line))
        return NotMine;

    const logrequest::Outcome outcome = logrequest::evaluate(log, line, level, user, IP);
    zlogLines(outcome.log);
    switch (outcome.verdict) {
    case Verdict::AddressError:
        emit sendResult(sockId, cmdData, tr("Address error!"), true, true);
        break;
    case Verdict::NotAllowed:
        // As the get command answers a level without these words.
        emit sendResult(sockId, cmdData, tr("Unknown cmd!"), false, false);
        emit sendResult(sockId, QString(), QString(), true, true);
        break;
    case Verdict::Date1Invalid:
        emit sendResult(sockId, cmdData, tr("Error, date1 is invalid!"), true, true);
        break;
    case Verdict::Date2Invalid:
        emit sendResult(sockId, cmdData, tr("Error, date2 is invalid!"), true, true);
        break;
    case Verdict::Send: {
        const logrequest::Request& r = outcome.request;
        emit sGetLogs(sockId, cmdData, r.tableName, true, r.tm1, r.tm2, r.count, r.channel);
        break;
    }
    }
    return Handled;
}
