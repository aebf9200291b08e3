#pragma once
// Collects the debug channel of the test process (every thread) while alive.

#include <QMutex>
#include <QString>
#include <QStringList>

class LogCapture {
public:
    // With `echo` the lines still reach the previous handler (stderr);
    // warnings always do.
    explicit LogCapture(bool echo = true);
    ~LogCapture();

    QStringList lines() const;
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    // Serves events until a line contains `text`, at most `timeoutMs`.
    bool waitFor(const QString& text, int timeoutMs = 5000) const;
    // Serves events until `text` has appeared `n` times.
    bool waitForCount(const QString& text, int n, int timeoutMs = 5000) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
};
