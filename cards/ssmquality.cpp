/*
 * Tests and names SSM codes with two switches over the same six constants; a code added to the
 * test alone would be accepted yet print as empty text.
 */
#include "ssmquality.h"

#include "cardtypes.h"

bool isSsmQuality(int code)
{
    switch (code) {
    case SsmNone:
    case SsmPrc:
    case SsmSsuT:
    case SsmSsuL:
    case SsmSec:
    case SsmDnu:
        return true;
    default:
        return false;
    }
}

QString ssmQualityToString(int code)
{
    switch (code) {
    case SsmNone:
        return QStringLiteral("NONE");
    case SsmPrc:
        return QStringLiteral("PRC");
    case SsmSsuT:
        return QStringLiteral("SSU_T");
    case SsmSsuL:
        return QStringLiteral("SSU_L");
    case SsmSec:
        return QStringLiteral("SEC");
    case SsmDnu:
        return QStringLiteral("DNU");
    default:
        return QString();
    }
}
