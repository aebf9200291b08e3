#pragma once
// The one line form of every card parameter listing: the key, ", ", in a
// verbose listing the description and ", ", the value text, and in a verbose
// listing ", RO" (read-only) or ", RW" (settable).

#include <QString>

// "ON" or "OFF": the value text of every switch in the listings.
QString onOff(bool on);

QString listingLine(const QString& key, const QString& description, const QString& value, bool readOnly,
                    bool verbose);
