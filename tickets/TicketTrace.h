#pragma once
#include <QString>
#include <QStringList>
#include <atomic>

// A switchable trace for diagnosing the ticket schema. The switches "DebugOutputToFile" and
// "DebugOutput" of the command line turn it on; child programs and plug-in libraries learn them
// from the environment variables SysLogEnabled, SysLogToFile and SysLogFileName.

// Tracing is on.
extern std::atomic<bool> SysLogEnabled;
// Traces go to the program log instead of the debug output (the standard error stream).
extern std::atomic<bool> SysLogToFile;

// Reads the two switches from the arguments, switches the program log's debug mode on when
// traces go into it (never off), and publishes the switches to child processes.
void InitTraceSwitches(const QStringList &arguments);

// Writes SysLogEnabled and SysLogToFile ("-1" on, "0" off) and, when traces go to the log,
// SysLogFileName (the program log's file) into the process environment.
void SetDebugEnvironmentVariables();

// One trace line; nothing while tracing is off.
void TRACE(const QString &AText);
