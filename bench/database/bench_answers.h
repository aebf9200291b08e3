#pragma once
// The answer latency part of bench_store (bench_answers.cpp).

#include <QStringList>

class QCoreApplication;

// Runs "bench_store answers [sessions] [lines per session] [set|help]";
// returns the exit code.
int answersBenchmark(QCoreApplication& app, const QStringList& args);
