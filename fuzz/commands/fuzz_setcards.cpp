// Set lines for the input, output, distribution, generator and GNSS cards from
// arbitrary bytes, through the interpreter's parse chain as an Administrator
// and as a Security user, with a card in every slot of these kinds. Each
// line runs as given and behind the address of a card slot that the first
// byte chooses.
//
// What every line must keep to:
// - a frame starts with 77h, counts its own bytes, carries the parameter
//   write 08h and the addressed slot, and ends with the CRC placeholder;
// - a numbered command is one of the set command's write codes, for a slot
//   of the shelf; the E1 commands name an input 1 to 4; the GNSS requests
//   name a GNSS slot, and a network configuration a number 0 to 15 and a
//   kind 0 to 2;
// - a reply begun without the prompt is closed by a later one with it, and
//   a card line that the set parser takes always ends with the prompt or a
//   numbered command, whose answer the card bus worker gives.

#include "commandsmanager.h"
#include "setcommand.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The slots of the card kinds under test.
const int CardSlots[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 };

// What one line sent.
struct Sent {
    int slot = -1; // the addressed slot, -1 when the line is no card line
    bool open = false; // a reply without the prompt awaits its closing
    bool prompt = false; // the session got its prompt
    bool command = false; // a numbered command went to the card bus worker
};

Sent& sent()
{
    static Sent s;
    return s;
}

const QString& sandbox()
{
    static const QString root = [] {
        static char name[] = "/tmp/fuzz_setcards.XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        // The folder goes with the process.
        std::atexit([] { QDir(QString::fromLocal8Bit(name)).removeRecursively(); });
        const QString dir = QString::fromLocal8Bit(name);
        QDir().mkpath(dir + "/app");
        qputenv("SSU_ROOT", dir.toLocal8Bit());
        qputenv("SSU_APP_DIR", (dir + "/app").toLocal8Bit());
        return dir;
    }();
    return root;
}

// A fresh interpreter for each input, so that the accounts, tags and cards
// one input changes never reach the next; the caller frees it.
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
    m->onTableReaded({ { "admin", "b", 1, 0 }, { "security", "c", 2, 0 } }, QStringLiteral("Users"));
    for (const int slot : CardSlots)
        m->onCardsActualChanged(slot, true);
    const auto answered = [](bool welcome) {
        if (welcome) {
            sent().open = false;
            sent().prompt = true;
        } else {
            sent().open = true;
        }
    };
    QObject::connect(m, &CommandsManager::sendResult, m,
                     [answered](qintptr, QString, QString, bool, bool welcome) { answered(welcome); });
    // A line whose stored effect is only its user-log row is answered once
    // that row is stored: the same reply, held for the store.
    QObject::connect(m, &CommandsManager::sendStoredResult, m,
                     [answered](qintptr, qulonglong, QString, QString, bool, bool welcome, bool) { answered(welcome); });
    QObject::connect(m, &CommandsManager::sCommand, m,
                     [](qintptr, QString, int command, int slot, int chan, QStringList lArgs) {
                         if (slot < 0 || slot > 18)
                             std::abort();
                         switch (command) {
                         case 106:
                         case 107:
                             if (chan < 1 || chan > 4 || slot > 3)
                                 std::abort();
                             break;
                         case 111:
                         case 117:
                             if ((slot != 4 && slot != 5) || lArgs.size() > 4)
                                 std::abort();
                             break;
                         case 112:
                         case 113: {
                             bool ok = false;
                             const int number = lArgs.value(0).toInt(&ok, 10);
                             if ((slot != 4 && slot != 5) || !ok || number < 0 || number > 15
                                 || lArgs.value(1).size() != 1 || lArgs.value(1).at(0) < QLatin1Char('0')
                                 || lArgs.value(1).at(0) > QLatin1Char('2'))
                                 std::abort();
                             break;
                         }
                         case 100:
                         case 101:
                         case 102:
                         case 103:
                         case 104:
                         case 108:
                         case 115:
                             break;
                         default:
                             std::abort();
                         }
                         sent().command = true;
                     });
    QObject::connect(m, &CommandsManager::sUARTwrite, m, [](QByteArray frame) {
        if (frame.size() < 6 || quint8(frame.at(0)) != 0x77 || quint8(frame.at(1)) != frame.size() - 2
            || frame.at(frame.size() - 1) != 0)
            std::abort();
        // Card lines write their card's parameters only.
        if (sent().slot >= 0 && (frame.at(2) != 0x08 || quint8(frame.at(3)) != sent().slot))
            std::abort();
    });
    return owner;
}

void runLine(CommandsManager& cm, const QString& line)
{
    setcmd::SetLine parts;
    const bool isSet = setcmd::match(line, parts);
    const int slot = parts.digits.toInt();
    // The clock, a word the set command takes before the card kinds, sets
    // the time without an answer.
    const bool card = isSet && !parts.digits.isEmpty() && slot < 18
        && !parts.keyword.contains(QLatin1String("date"));
    for (const char* user : { "admin", "security" }) {
        sent() = Sent();
        sent().slot = card ? slot : -1;
        cm.onParseData(line, 5, QString::fromLatin1(user), QStringLiteral("127.0.0.1"));
        if (sent().open)
            std::abort();
        if (card && !sent().prompt && !sent().command)
            std::abort();
    }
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
    if (size == 0)
        return 0;
    const std::unique_ptr<CommandsManager> fresh = interpreter();
    CommandsManager& cm = *fresh;
    QFile::remove(sandbox() + "/commands.log");
    const int slot = CardSlots[data[0] % (sizeof CardSlots / sizeof CardSlots[0])];
    const QString address = QStringLiteral("A") + QString::number(slot).rightJustified(2, QLatin1Char('0'));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        runLine(cm, line);
        runLine(cm, address + QStringLiteral(" set ") + line);
    }
    return 0;
}
