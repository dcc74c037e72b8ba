#pragma once
// The demo installation and the benchmarks' data, apart from the server core so that no production library
// carries the demo users and their well-known passwords. Linked by mirelo-appserver (its --demo), by the
// tests and the benchmarks; the host loads this library only for its --demo (MireloPrepararDemo below).
#include "ServerCore.h"

#include <QList>
#include <QString>

// Demo data (on a database made for it only: the demo users have well-known passwords): three companies with
// work groups, prototypes, a few dozen NM_TESAL rows, menu definitions for
// "MNmTesal", programs with help paths and the demo users (platform/appserver/README.md lists them). Does
// nothing when the demo companies exist already.
RT_EXPORT void FillDemo(TServerCore& core);
// The demo Word merge's data file and template under the suite folder's "Word" (files already there are
// kept).
RT_EXPORT void FillDemoWordFiles(const QString& suiteFolder);
// Large data for benchmarks: `rows` rows of NM_TESAL spread over `companies` companies (created as needed,
// codes from 101 on, with their work groups and prototypes, given to the user ADMIN when there is one), in
// one transaction. More companies are used when the rows would not fit the work-group codes of `companies`;
// `used` gets the codes of those that received rows. Returns the rows written.
RT_EXPORT qint64 GenerateLargeData(TServerCore& core, qint64 rows, int companies = 4,
                                   QList<int>* used = nullptr);

// The demo database of this suite folder: <suite root>/Demo/mirelo-demo.db (MireloHome()), which the host's
// --demo opens.
RT_EXPORT QString DemoDatabasePath();

// What the host calls, by name, after loading this library for its --demo: creates the suite folder's demo
// database (DemoDatabasePath()) when it is missing, fills it with the demo data unless it has it, and writes
// the demo Word files. Returns nullptr when the demo is ready, else the reason in Spanish (UTF-8, valid until
// the next call). It never touches another database.
extern "C" RT_EXPORT const char* MireloPrepararDemo();
