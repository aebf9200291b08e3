// Operator lines from arbitrary bytes through the interpreter's parse chain,
// at every user level, without threads; and the password masking of every
// line: a masked line never keeps the password word of a user command.

#include "commandsmanager.h"
#include "grammar.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

CommandsManager& interpreter()
{
    static CommandsManager* cm = [] {
        qInstallMessageHandler(quiet);
        auto* m = new CommandsManager(CommandsManager::WithoutThread {});
        m->onStarted();
        m->onTableReaded({ { "operator", "a", 0, 0 }, { "admin", "b", 1, 0 }, { "security", "c", 2, 0 } },
                         QStringLiteral("Users"));
        return m;
    }();
    return *cm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandsManager& cm = interpreter();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (const char* user : { "operator", "admin", "security", "ghost" })
            cm.onParseData(line, 5, QString::fromLatin1(user), QStringLiteral("127.0.0.1"));
        cm.onLogin(5, line, QStringLiteral("security"), 1);

        QRegExp formA = grammar::expression(grammar::addressPrefix()
            + QStringLiteral("(user)( +)(add|del|setpass)( +)([A-Za-z\\d-_]+)(( +)([A-Za-z\\d!@#$%()&\\._,:;]+))?"
                             "(( +)([a-zA-Z]+))?$"));
        if (formA.indexIn(line) == 0 && !formA.cap(14).isEmpty()) {
            QString row = line;
            row.replace(formA.pos(14), formA.cap(14).size(), QStringLiteral("***"));
            const QString debug = line.left(formA.pos(11) + formA.cap(11).size()) + QStringLiteral(" ***");
            if (grammar::maskedForUserLog(line) != row || grammar::maskedForDebug(line) != debug)
                std::abort();
        }
    }
    return 0;
}
