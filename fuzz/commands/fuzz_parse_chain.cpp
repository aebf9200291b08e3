// Operator lines from arbitrary bytes through the interpreter's parse chain,
// at every user level, without threads; the numbered read commands the chain
// sends, and read commands made up from the same bytes, answered from a fixed
// shelf; and the password masking of every line: a masked line never keeps
// the password word of a user command.
//
// The answers of the read codes are checked for their own rules: a bad
// threshold word is echoed, a listing of the shelf keeps one entry per card.
// Every card frame a set or register line sends starts with 77h and counts
// its own bytes; a GNSS request carries a configuration number 0 to 15 and
// a kind of its own; only a Security user's line changes accounts; a tag row and
// code 116 name an entry of their list. Each input gets a fresh interpreter. The set words that run shell commands (the clock, the
// software replacement) do so in a sandbox folder: commands.log only.

#include "commandsmanager.h"
#include "eventtables.h"
#include "grammar.h"
#include "readcodes.h"
#include "slotsmodel.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <cstdlib>
#include <unistd.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Cards in 2, 5 and 18 (the two first in the slot plan), texts, levels and
// thresholds; every record is read, never changed.
struct Shelf {
    QVector<Card> cards = QVector<Card>(SlotCount);
    EventTables tables;
    SlotsModel store;

    Shelf()
    {
        const auto plug = [this](int slot, int type) {
            Card& c = cards[slot];
            c.present = true;
            c.configured = slot != 5;
            c.type = type;
            c.slot = slot;
            c.address = Card::slotToAddress(slot);
            store.setPresent(slot, true);
            store.setInventory(slot, c.getInventory());
            store.setConfCard(slot, c.configured, type);
        };
        plug(2, CardInput);
        plug(5, CardGNSS);
        plug(BMSlot, CardBM);
        Alarm a;
        a.code = 101;
        a.channel = 1;
        cards[2].alarms << a;
        tables.eventTexts = { { 101, "Loss of signal" }, { 511, "User login" } };
        tables.eventLevels.insert({ 511, CardBM }, { 3, 0 });
    }

    readcodes::Answer read(int command, int slot, int chan, const QStringList& lArgs) const
    {
        const readcodes::Shelf s { cards, tables, store, true, true, false, 1700000000, true };
        const readcodes::Answer answer = readcodes::read(s, command, slot, chan, lArgs);
        if (command == 7 && answer.kind == readcodes::Answer::Lines && answer.lines.value(0) == "Wrong channel "
            && (answer.lines.size() != 2 || answer.lines.at(1) != lArgs.value(0)))
            std::abort();
        if (command == 0 && slot == BMSlot && answer.lines.size() != 3)
            std::abort();
        return answer;
    }
};

Shelf& shelf()
{
    static Shelf* s = new Shelf;
    return *s;
}

// A sandbox folder for the platform layer, made once; never the machine's
// own shell.
const QString& sandbox()
{
    static const QString root = [] {
        static char name[] = "/tmp/fuzz_parse_chain.XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        // The folder goes with the process.
        std::atexit([] { QDir(QString::fromLocal8Bit(name)).removeRecursively(); });
        const QString dir = QString::fromLocal8Bit(name);
        QDir().mkpath(dir + "/app");
        QFile db(dir + "/app/ssu_default.db");
        if (!db.open(QIODevice::WriteOnly))
            std::abort();
        // The network file the management block's words check their values
        // against; it is only read.
        QDir().mkpath(dir + "/etc/network");
        QFile interfaces(dir + "/etc/network/interfaces");
        if (!interfaces.open(QIODevice::WriteOnly)
            || interfaces.write("auto eth0\niface eth0 inet static\n\taddress 127.0.0.9\n\tnetmask 255.0.0.0\n"
                                "\tgateway 127.0.0.254\n")
                < 0)
            std::abort();
        qputenv("SSU_ROOT", dir.toLocal8Bit());
        qputenv("SSU_APP_DIR", (dir + "/app").toLocal8Bit());
        return dir;
    }();
    return root;
}

// A GNSS request names a GNSS slot and carries what its code reads: one to
// four system names; a configuration number 0 to 15 and its kind digit (and
// the fields); the setting 0 to 2 and at most one word.
void gnssRequest(int command, int slot, int chan, const QStringList& lArgs)
{
    if (slot != 4 && slot != 5)
        std::abort();
    bool ok = false;
    switch (command) {
    case 111:
        if (chan != 0 || lArgs.isEmpty() || lArgs.size() > 4 || lArgs.contains(QString()))
            std::abort();
        return;
    case 112:
    case 113: {
        const int number = lArgs.value(0).toInt(&ok, 10);
        const QString kind = lArgs.value(1);
        if (lArgs.size() != (command == 112 ? 3 : 2) || !ok || number < 0 || number > 15
            || (kind != QLatin1String("0") && kind != QLatin1String("1") && kind != QLatin1String("2"))
            || chan < 0 || chan > 99)
            std::abort();
        return;
    }
    default:
        if (chan < 0 || chan > 2 || lArgs.size() > 1)
            std::abort();
        return;
    }
}

QList<QVariantList> accounts()
{
    return { { "operator", "a", 0, 0 }, { "admin", "b", 1, 0 }, { "security", "c", 2, 0 } };
}

// The user whose line is being parsed, and that user's level when the line
// came in (-1 without an account).
QString& currentUser()
{
    static QString user;
    return user;
}

int& currentLevel()
{
    static int level = -1;
    return level;
}

// A fresh interpreter for each input, so that the accounts and tags one input
// changes never reach the next.
std::unique_ptr<CommandsManager> interpreter()
{
    static const bool once = [] {
        qInstallMessageHandler(quiet);
        sandbox();
        return true;
    }();
    (void)once;
    auto owner = std::make_unique<CommandsManager>(CommandsManager::WithoutThread {});
    CommandsManager* m = owner.get();
    m->onStarted();
    m->onTableReaded(accounts(), QStringLiteral("Users"));
    m->onTableReaded({ { 0, "in0" }, { 9, "in9" } }, QStringLiteral("TagsChans"));
    m->onTableReaded({ { 19, "out19" } }, QStringLiteral("TagsOutput"));
    m->onTableReaded({ { 3, "d2" } }, QStringLiteral("TagsDistrib_2"));
    m->onCardsActualChanged(2, true);
    m->onCardsActualChanged(5, true);
    QObject::connect(m, &CommandsManager::sCommand, m,
                     [](qintptr, QString, int command, int slot, int chan, QStringList lArgs) {
                         if (slot < 0 || slot > 18)
                             std::abort();
                         // The set command's write codes: priorities,
                         // SSM mode, thresholds, E1 settings, the
                         // threshold reset, the alarm confirmation, and
                         // the tags with their index and text (and group).
                         if ((command >= 100 && command <= 108) || command == 115)
                             return;
                         // The management block's alarm reset.
                         if (command == 114 && slot == 18)
                             return;
                         // The GNSS card's requests: satellite systems,
                         // network configurations, advanced settings.
                         if (command == 111 || command == 112 || command == 113 || command == 117) {
                             gnssRequest(command, slot, chan, lArgs);
                             return;
                         }
                         if (command == 116) {
                             if (chan < 0 || chan > 2 || lArgs.size() != (chan == 2 ? 3 : 2))
                                 std::abort();
                             return;
                         }
                         if (command < 0 || command > 17)
                             std::abort();
                         shelf().read(command, slot, chan, lArgs);
                     });
    // Only a Security user changes accounts; a tag row names an entry
    // of its list.
    const auto accountChange = [] {
        if (currentLevel() != 2)
            std::abort();
    };
    QObject::connect(m, &CommandsManager::sLoginsChanged, m, accountChange);
    QObject::connect(m, &CommandsManager::sSetUserParams, m, accountChange);
    QObject::connect(m, &CommandsManager::sDeleteFromTable, m, accountChange);
    QObject::connect(m, &CommandsManager::sSaveTable, m, [accountChange](QList<QVariantList> rows, QString table) {
        if (table == QLatin1String("Users"))
            accountChange();
        if (!table.startsWith(QLatin1String("Tags")))
            return;
        const int entries = table == QLatin1String("TagsChans") ? 10 : 20;
        if (rows.size() != 1 || rows.first().size() != 2 || rows.first().first().toInt() < 0
            || rows.first().first().toInt() >= entries)
            std::abort();
    });
    QObject::connect(m, &CommandsManager::sUARTwrite, m, [](QByteArray frame) {
        if (frame.size() < 4 || quint8(frame.at(0)) != 0x77 || quint8(frame.at(1)) != frame.size() - 2)
            std::abort();
    });
    return owner;
}

} // namespace

// Every line goes through the whole parse chain for several users, and each
// of its regular expressions allocates and frees its match state: with the
// default quarantine ASan kept a quarter of a gigabyte of freed blocks and
// filled every new one, and that, not the chain, took most of each run, more
// with each input. Freed blocks are still poisoned and reused last.
//
// ASan keeps the stack of every allocation, each distinct one for good. It
// walks them by frame pointers, and Qt's libraries keep none: past the
// allocating function's caller the walk reads stale stack words, which
// differ from run to run, so nearly every allocation of every input stored
// a new stack and the process grew by about 8 kB a run, one input repeated
// or not, until the memory limit ended a long run. Two frames, the
// allocation and its caller, are read reliably; a finding is rerun with
// ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0 for whole
// stacks.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:max_malloc_fill_size=0:malloc_context_size=2";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<CommandsManager> fresh = interpreter();
    CommandsManager& cm = *fresh;
    QFile::remove(sandbox() + "/commands.log");
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (const char* user : { "operator", "admin", "security", "ghost" }) {
            currentUser() = QString::fromLatin1(user);
            const UserEntry account = cm.account(currentUser());
            currentLevel() = account.name.isEmpty() ? -1 : account.level;
            cm.onParseData(line, 5, currentUser(), QStringLiteral("127.0.0.1"));
        }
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

    // A read command made up from the bytes: code, slot and chan from the
    // first three, the words of the rest as lArgs (none, one or many).
    if (size >= 3) {
        const int command = int(int8_t(data[0]));
        const int slot = int(int8_t(data[1])) % 24;
        const int chan = int(int8_t(data[2]));
        const QString rest = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), int(size - 3));
        const QStringList lArgs = rest.isEmpty() ? QStringList() : rest.split(QLatin1Char(' '));
        shelf().read(command, slot, chan, lArgs);
    }
    return 0;
}
