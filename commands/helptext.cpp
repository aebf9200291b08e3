/*
 * Picks a fixed help text by the caller's numeric level and returns it as a newly built string. A
 * higher level's answer begins with the lower level's text, so a line added to one block also
 * shows at the levels above it. Nothing here consults the rights checks or the command grammars,
 * so a new or renamed command has to be entered by hand.
 */
#include "helptext.h"

namespace {

// Adjacent literals join into one string, so each line brings its own CR LF. The last one matters
// too, because helpText appends the next block without a separator.
const char* const kUserBlock =
    "  User level:\r\n"
    " help - show list of available commands\r\n"
    " get inventory - show inventory of blocks\r\n"
    " get configuration - get file configuration\r\n"
    " get description - show block description\r\n"
    " get events - show events status\r\n"
    " get parameters - show parameters value\r\n"
    " get alarms - show active alarms\r\n"
    " get log - show log events\r\n"
    " get tags - show tags of signals\r\n"
    " get ban - show register BAN\r\n"
    " get leds - show the status of the LEDs\r\n"
    " test leds - switch on all LEDs for 5 sec.\r\n"
    " del alarms - reset residual alarm\r\n"
    " exit - close session\r\n";

const char* const kAdministratorBlock =
    "  Administrator level:\r\n"
    " set name .. - set name of blok\r\n"
    " set date .. - set date of blok\r\n"
    " set time .. - set time of blok\r\n"
    " set GPStime .. - set time by GPS\r\n"
    " set 'nameParam' .. - set parameter value\r\n"
    " set 'event' .. - set event status\r\n"
    " set tag .. - set tag of signal\r\n";

const char* const kSecurityBlock =
    "  Security level:\r\n"
    " get ip - get IP parametrs\r\n"
    " set net ip [[mask] [port]] - set net config\r\n"
    " save config - save configuration\r\n"
    " get connects - show active connects\r\n"
    " get users - show users\r\n"
    " add user .. - create user\r\n"
    " del user - remove user\r\n"
    " disconnect users - close connect\r\n"
    " get servers - show listen servers\r\n"
    " add server .. - create listen server\r\n"
    " del server .. - remove listen server\r\n"
    " del log - delete Log file\r\n"
    " restart - restart block\r\n";

} // namespace

QString helpText(int level)
{
    switch (level) {
    case 0:
        return QString::fromLatin1(kUserBlock);
    case 1:
        return QString::fromLatin1(kUserBlock) + QString::fromLatin1(kAdministratorBlock);
    case 2:
        return QString::fromLatin1(kUserBlock) + QString::fromLatin1(kAdministratorBlock)
            + QString::fromLatin1(kSecurityBlock);
    default:
        // Level -1 or 3, for example, ends here with a null string, for which isEmpty() is true.
        return QString();
    }
}
