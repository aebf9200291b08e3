#pragma once

#include <QString>

// The help answer of a user level: the User block, the Administrator block
// after it from level 1, the Security block after both at level 2; the empty
// text for any other level.
QString helpText(int level);
